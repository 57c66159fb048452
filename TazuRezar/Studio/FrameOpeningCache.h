#pragma once
// The transparent openings found in artwork files, by path, and where they lie on a
// layered page. An entry holds while its file keeps its modification time (nanoseconds),
// size and identity and the picture source gives the same picture; a failed analysis (no
// picture, detection error) is remembered as "no openings" for that version of the file.
// Paths are compared as text. Nothing is evicted. Any thread: the Frames page finds the
// openings of a layered template's artwork on a worker as soon as the template is shown.

#include "RezarCore/FrameCanvas.h"
#include "RezarCore/ModelsTemplate.h"

#include <QHash>
#include <QString>

#include <mutex>

class FrameOpeningCache {
public:
    static FrameOpeningCache &shared();

    // The openings of the picture at `path`, in fractions of the picture (top-left origin),
    // found with tolerance 35; empty for an empty path (nothing stored) or any failure.
    QList<PhotoSlot> openings(const QString &path);

    // The openings of the canvas's visible image layers, mapped onto the page: each layer's
    // picture taken as stretched over its rectangle (rotation and opacity not considered,
    // nothing clipped), layer after layer in drawing order.
    QList<FrameOpening> openingsOnPage(const FrameCanvas &canvas);

    // Paths remembered, and analyses run since the cache was made.
    int count() const;
    int analyses() const;

private:
    struct Stamp {
        qint64 modifiedNs = 0;
        qint64 size = -1;
        quint64 device = 0, inode = 0;
        qint64 pictureKey = 0;
        friend bool operator==(const Stamp &, const Stamp &) = default;
    };
    struct Entry {
        Stamp stamp;
        QList<PhotoSlot> slots;
    };
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_items;
    int m_analyses = 0;
};
