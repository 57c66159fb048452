/*
 * Looks up a template's picture by id, draws it on a miss and keeps the result in place of the
 * id's earlier entry. Drawing touches no member, so it can run apart from the lookup and insert
 * steps. A composite that comes back null is replaced by a transparent image.
 */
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
    if (std::optional<QImage> kept = cached(frame, eventName))
        return *kept;
    QImage drawn = draw(frame, eventName, scale);
    insert(frame, eventName, drawn);
    return drawn;
}

std::optional<QImage> FrameThumbnailCache::cached(const FrameTemplate &frame, const QString &eventName) const
{
    const auto found = m_items.constFind(frame.id);
    if (found != m_items.cend() && found->frame == frame && found->eventName == eventName)
        return found->image;
    return std::nullopt;
}

void FrameThumbnailCache::insert(const FrameTemplate &frame, const QString &eventName, const QImage &image)
{
    m_items.insert(frame.id, Entry{frame, eventName, image});
}

QImage FrameThumbnailCache::draw(const FrameTemplate &frame, const QString &eventName, double scale)
{
    QImage drawn = Imaging::composite(frame, {}, {}, eventName, scale);
    if (drawn.isNull()) {
        // A side that truncates to no pixel (a custom paper a few pixels wide): a
        // transparent picture of at least one pixel each way.
        auto side = [scale](qint64 print) {
            const double v = std::trunc(print * scale);
            // At scale 0.16 a side of 5 pixels gives 0.8, truncates to 0 and is raised to 1. A NaN
            // would pass through the clamp unchanged and has no int value, so it is caught first.
            return std::isfinite(v) ? int(std::clamp(v, 1.0, 4096.0)) : 1;
        };
        const int w = side(frame.effectiveWidth()), h = side(frame.effectiveHeight());
        drawn = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
    }
    return drawn;
}
