#pragma once
// The one source of pictures decoded from files: frame overlays, image layers and the other
// artwork that composition and the screens draw again and again.
//
// A picture is decoded once, by readPicture (regular files only, the size checked from the
// header), and kept ready to draw (8-bit premultiplied ARGB, or RGB32 when opaque) for as
// long as its file keeps its modification time, size and identity (device and inode). Each
// request looks at the file's status only; a changed, replaced or vanished file is read
// again (or given as null). A file read within two seconds of being written has its bytes
// compared too, until it has settled, so a rewrite within one tick of the file system's
// clock is seen as well. What is kept stays under a bound in bytes: the pictures used
// least recently go first, and a picture larger than the bound is given but not kept.
// Files that cannot be decoded are remembered too (without bytes), so an unreadable overlay
// is not decoded again at every drawing either.
//
// Every member may be used from any thread. Requests for a picture that is being decoded
// wait for that decoding instead of making a second one.

#include <QImage>
#include <QString>

#include <memory>

namespace Imaging {

class PictureSource {
public:
    // The source of the process, bounded to defaultByteBound.
    static PictureSource &shared();
    static constexpr qint64 defaultByteBound = qint64(512) << 20;

    explicit PictureSource(qint64 byteBound = defaultByteBound);
    ~PictureSource();
    PictureSource(const PictureSource &) = delete;
    PictureSource &operator=(const PictureSource &) = delete;

    // The picture at `path`, as readPicture(path, largestPixels, tooLarge) decodes it, ready
    // to draw. Null when the file is missing, not a regular file, unreadable, or larger than
    // `largestPixels` (then `tooLarge` is set), also when a picture kept from an earlier
    // request with a higher limit is larger than this one.
    QImage picture(const QString &path, qint64 largestPixels, bool *tooLarge = nullptr);

    // Hands over a picture just decoded (or made) elsewhere that the file at `path` now
    // holds, so that the next request decodes nothing: it is kept under the file's present
    // stamp, with the file's bytes compared at the next requests while the file is recent,
    // as a decoding of its own would be. Nothing is kept for a missing or unreadable file
    // or a null picture.
    void offer(const QString &path, const QImage &image);

    // The bound in bytes of decoded pixels; lowering it lets the least recently used go.
    void setByteBound(qint64 bytes);
    qint64 byteBound() const;
    // Bytes of pixels kept, and the number of files remembered (pictures and refusals).
    qint64 bytesHeld() const;
    int count() const;
    // Files read and decoded since the source was made or last cleared.
    int decodes() const;
    // Forgets everything kept.
    void clear();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Imaging
