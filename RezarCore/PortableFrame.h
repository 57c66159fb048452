#pragma once
// A frame template carried between booths as one ".tazuframe" file: compact UTF-8 JSON
// with "frame" (the template in its library form, without `overlayPath` and
// `sourceImagePath`) and, when the template has an overlay, "overlay" (the overlay file's
// bytes, whatever picture format, as padded standard Base64 without line breaks).
//
// The file comes from outside, so its reader trusts nothing in it:
// - it is opened without waiting (a FIFO never blocks) and read only when it is a regular
//   file whose size, taken from the open file, is at most `largestFileBytes`;
// - the template must have 1 to 12 finite slots and a print of at least one pixel a side
//   and at most `largestPrintPixels` in area;
// - the overlay must be a PNG, JPEG, TIFF or HEIC picture by its first bytes and header
//   (checked by the caller's `OverlayCheck`, nothing is decoded);
// - image layers keep their path only when it names a regular file directly in the
//   storage root's "Assets" folder (a crafted file must not pull other pictures of this
//   machine into guest prints); any other path is emptied. A relative path is taken from
//   the storage root and kept as the absolute path it names there.
// Every failure throws CoreError with the operator's sentence; a bad document throws
// DecodingError, whose text is the decoder's description.

#include "RezarCore/ModelsTemplate.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

struct PortableFrame {
    FrameTemplate frame;
    std::optional<QByteArray> overlay;

    static constexpr qint64 largestFileBytes = qint64(30) * 1024 * 1024;
    // 600 × 600 mm at 300 dpi, the largest size the paper fields take.
    static constexpr qint64 largestPrintPixels = qint64(7086) * 7086;
    static constexpr int largestSlotCount = 12;

    // The file's text: compact JSON, no key but "frame" and "overlay".
    QByteArray encode() const;
    // Reads a document. "frame" is required and read as the library reads templates
    // (missing keys take their defaults); a missing or null "overlay" is no overlay, any
    // other value must be strict Base64. Throws DecodingError.
    static PortableFrame decode(const QByteArray &bytes);

    // "khung-" + the first 8 characters of the template id (upper case) + ".tazuframe".
    static QString proposedFileName(const FrameTemplate &frame);

    // The whole file at `path`, read as described above; throws CoreError ("File khung
    // lớn hơn 30 MB." for a file over the limit, which is not read).
    static QByteArray readFile(const QString &path);

    // ---- The two operations of the Frames page, without their panels.

    // Writes `frame` to `path` (atomically, replacing a file there). Its overlay is read
    // only when `overlayPath` names a regular file directly in <root>/Assets; any other
    // overlay path fails with a read failure that names the file (an empty one is no
    // overlay). Throws CoreError.
    static void exportFrame(const FrameTemplate &frame, const QString &root, const QString &path);

    // Whether overlay bytes are a picture the booth takes (format and header size).
    using OverlayCheck = std::function<bool(const QByteArray &bytes)>;

    // Reads the file at `path` and returns the template to append to the current event:
    // a new id, slots clamped, no source image, image layers mended, and, when the file
    // holds an overlay, `overlayPath` set to the overlay stored unchanged as
    // <root>/Assets/<new id>.png. Throws CoreError or DecodingError; nothing is written
    // before every check has passed.
    static FrameTemplate importFrame(const QString &path, const QString &root, const OverlayCheck &overlayIsPicture);

    // Whether `path` names a regular file directly in <root>/Assets (after resolving
    // links and ".."). A relative path is taken from `root`, never from the process's
    // working folder (see inRoot).
    static bool isStoredAsset(const QString &path, const QString &root);
    // `path` as this booth reads it: an absolute path as it is, a relative one below `root`.
    static QString inRoot(const QString &path, const QString &root);
};
