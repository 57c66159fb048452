/*
 * Finds the photo openings of artwork pictures and remembers them by path. An entry is reused only
 * while its stamp, made from the file's metadata and the loaded picture's key, still matches.
 * openingsOnPage() takes these results for each image layer and converts them to the page's
 * coordinates. One mutex guards the entries and the analysis counter.
 */
#include "Studio/FrameOpeningCache.h"

#include "Imaging/Imaging.h"
#include "Studio/FrameArtPixels.h"

#include <QFile>

#include <limits>

#include <sys/stat.h>

FrameOpeningCache &FrameOpeningCache::shared()
{
    static FrameOpeningCache cache;
    return cache;
}

QList<PhotoSlot> FrameOpeningCache::openings(const QString &path)
{
    if (path.isEmpty())
        return {};
    // A file that cannot be looked at has the earliest stamp (its entry is kept as well).
    Stamp stamp{std::numeric_limits<qint64>::min(), -1, 0, 0, 0};
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        stamp = Stamp{qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec, qint64(info.st_size),
                      quint64(info.st_dev), quint64(info.st_ino), 0};
    const QImage picture = FrameArtCache::shared().image(path);
    // The key also tells apart two loaded pictures whose file metadata is equal; 0 stands for no
    // picture.
    stamp.pictureKey = picture.isNull() ? 0 : picture.cacheKey();
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_items.constFind(path);
        if (found != m_items.cend() && found->stamp == stamp)
            return found->slots;
        if (!picture.isNull())
            ++m_analyses;
    }

    // Analysed outside the lock (two threads may analyse one new file; both store the same).
    QList<PhotoSlot> slots;
    if (!picture.isNull()) {
        try {
            slots = Imaging::detectFrame(picture, 35).slots;
        } catch (const std::exception &) {
            // A failed analysis is stored as an empty list, so it is not repeated until the stamp
            // changes.
            slots.clear();
        }
    }
    const std::lock_guard lock(m_mutex);
    m_items.insert(path, Entry{stamp, slots});
    return slots;
}

int FrameOpeningCache::count() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_items.size());
}

int FrameOpeningCache::analyses() const
{
    const std::lock_guard lock(m_mutex);
    return m_analyses;
}

QList<FrameOpening> FrameOpeningCache::openingsOnPage(const FrameCanvas &canvas)
{
    QList<FrameOpening> result;
    for (const FrameLayer &layer : canvas.renderable()) {
        if (layer.kind != FrameLayerKind::image || layer.imagePath.isEmpty())
            continue;
        for (const PhotoSlot &s : openings(layer.imagePath)) {
            FrameOpening o;
            // Slots are fractions of the picture. A layer at x 0.1 with width 0.8 and a slot at
            // 0.25 with width 0.5 give x 0.3 and width 0.4.
            o.x = layer.x + layer.width * s.x;
            o.y = layer.y + layer.height * s.y;
            o.width = layer.width * s.width;
            o.height = layer.height * s.height;
            result.append(o);
        }
    }
    return result;
}
