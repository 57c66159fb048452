#include "Studio/FrameThumbnailCache.h"

#include "Imaging/Imaging.h"

#include <algorithm>
#include <cmath>

FrameThumbnailCache &FrameThumbnailCache::shared()
{
    static FrameThumbnailCache cache;
    return cache;
}

QImage FrameThumbnailCache::image(const FrameTemplate &frame, const QString &eventName, double scale)
{
    const auto found = m_items.constFind(frame.id);
    if (found != m_items.cend() && found->frame == frame && found->eventName == eventName)
        return found->image;
    QImage drawn = Imaging::composite(frame, {}, {}, eventName, scale);
    if (drawn.isNull()) {
        // A side that truncates to no pixel (a custom paper a few pixels wide): a
        // transparent picture of at least one pixel each way.
        auto side = [scale](int print) {
            const double v = std::trunc(print * scale);
            return std::isfinite(v) ? int(std::clamp(v, 1.0, 4096.0)) : 1;
        };
        const int w = side(frame.effectiveWidth()), h = side(frame.effectiveHeight());
        drawn = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
    }
    m_items.insert(frame.id, Entry{frame, eventName, drawn});
    return drawn;
}
