#pragma once
// Small rendered pictures of templates for the Frames page's strip, by template id. An
// entry is reused while the template (every field, canvas and layers included) and the
// event name are the ones it was drawn for; the scale is not compared. Nothing is evicted.
// GUI thread only.

#include "RezarCore/ModelsTemplate.h"

#include <QHash>
#include <QImage>
#include <QUuid>

#include <optional>

class FrameThumbnailCache {
public:
    static FrameThumbnailCache &shared();

    // The template drawn at `scale` of its print size (the strip uses 0.16), without
    // photos: placeholders in the photo windows. Never null, at least 1 × 1 pixel.
    QImage image(const FrameTemplate &frame, const QString &eventName, double scale);
    // The same in two steps, for a page that draws on a worker: the kept picture when it is
    // still the template's, the drawing itself (any thread), and keeping a drawn picture.
    std::optional<QImage> cached(const FrameTemplate &frame, const QString &eventName) const;
    static QImage draw(const FrameTemplate &frame, const QString &eventName, double scale);
    void insert(const FrameTemplate &frame, const QString &eventName, const QImage &image);

    int count() const { return int(m_items.size()); }

private:
    struct Entry {
        FrameTemplate frame;
        QString eventName;
        QImage image;
    };
    QHash<QUuid, Entry> m_items;
};
