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
// wait for that decoding instead of making a second one, except under a PicturesLater on
// the GUI thread (below), which never waits for a large picture.

#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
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
    std::shared_ptr<State> m_state; // shared with the decodings running in the background
};

// Drawing for a screen without waiting for large pictures. While a PicturesLater made on the
// GUI thread is alive, a request on that thread (to any PictureSource, directly or through
// composition) for a picture that is not decoded yet and whose header declares more than
// `largestAtOnce` pixels, or cannot be read for its size, is answered null at once: the
// picture is decoded on a worker, and when it is in, `arrived` runs on the GUI thread as
// long as `receiver` exists, so the caller draws again and finds it. A picture another
// request is decoding is not waited for either. Smaller pictures are decoded at once as
// usual. Made on another thread it changes nothing: work off the GUI thread (a print)
// always gets every picture.
class PicturesLater {
public:
    static constexpr qint64 largestAtOnce = 4'000'000;

    PicturesLater(QObject *receiver, std::function<void()> arrived);
    ~PicturesLater();
    PicturesLater(const PicturesLater &) = delete;
    PicturesLater &operator=(const PicturesLater &) = delete;

    // Whether a request under it was answered null because its picture is on its way.
    bool leftOut() const { return !m_paths.isEmpty(); }

private:
    friend class PictureSource;
    bool active() const { return m_active; }
    // Counts `path` as left out; true the first time, when its waiter is to be registered.
    bool leave(const QString &path);

    QPointer<QObject> m_receiver;
    std::function<void()> m_arrived;
    bool m_active = false;
    PicturesLater *m_outer = nullptr;
    QStringList m_paths;
};

} // namespace Imaging
