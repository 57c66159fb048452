#pragma once
// Helpers shared by the drawing code of the imaging toolkit.

#include "Imaging/Imaging.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QLocale>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace Imaging::detail {

// A fresh drawing surface: premultiplied ARGB, fully transparent, one point per pixel.
// Null when it cannot be made (a side of 0 or no memory).
QImage makeSurface(int width, int height);

// Antialiased shapes, text and smooth scaling.
void prepare(QPainter &painter);

// The font standing for the platform's system font at `pixels` pixels.
QFont systemFont(double pixels, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(double pixels, QFont::Weight weight = QFont::Normal);

// Text laid out from the top of `rect`, aligned by `flags` (Qt::AlignmentFlag and
// Qt::TextWordWrap); not drawn outside the rectangle. Wrapped text shows only the lines
// that fit the rectangle's height (the first always). With `elide`, one line cut at its
// end with an ellipsis when too wide.
void drawTextBox(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                 const QColor &color, int flags, bool elide);

// Largest design, overlay or image layer accepted, in pixels.
inline constexpr qint64 largestArtworkPixels = 40'000'000;

// A picture file for overlays and image layers, from the shared picture source (decoded
// once while the file stays as it is), or null when it cannot be read or is larger than the
// artwork limit.
QImage loadPicture(const QString &path);

// What tells one state of a file from another: its identity, size and modification time.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// The stamp of the regular file at `path` (symbolic links followed); nothing when there is
// no such file or it is not a regular file. Looks at the file's status only: never blocks
// on a FIFO or a device.
std::optional<FileStamp> fileStamp(const QString &path);

// The bytes of the picture file at `path`: opened without blocking and close-on-exec, and
// read only when it is a regular file of at most 256 MB. Nothing for a folder, a FIFO, a
// device, a missing or an oversized file. `stamp`, when given, receives the stamp of the
// file the bytes were read from. With `firstBytes` ≥ 0, only that many of its first bytes
// are read (enough for the header).
std::optional<QByteArray> readPictureFile(const QString &path, FileStamp *stamp = nullptr, qsizetype firstBytes = -1);

// A picture decoded from the bytes of its file, turned upright, when its header gives at
// most `largestPixels` (else null, with `tooLarge` set). HEIF/HEIC files are decoded by
// libheif, everything else by Qt, whose allocation limit follows the pixel limit, so that
// a 16-bit picture within it is decoded too.
QImage decodePicture(const QByteArray &bytes, qint64 largestPixels, bool *tooLarge = nullptr);

// Photo `index` of `paths` as loadPhotosForPrint decodes it for the print of `frame`.
QImage loadPhotoForPrint(const QList<QString> &paths, int index, const FrameTemplate &frame,
                         const QList<Placement> &placements, double scale);

} // namespace Imaging::detail
