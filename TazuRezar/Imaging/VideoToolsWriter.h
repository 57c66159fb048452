#pragma once
// VideoTools::FilmWriter: one film written picture by picture with the FFmpeg libraries:
// H.264 video at a fixed frame rate, optionally AAC stereo sound at 48 kHz; the container
// follows the file name (".mp4", ".mov"). Each picture is one frame; a picture of another
// size is scaled to the film's. Used by the guestbook merge and the simulated webcam's
// recordings. Not thread-safe: one thread writes one film.

#include <QImage>
#include <QString>

#include <memory>

struct AVCodecContext;
struct AVFrame;

namespace VideoTools {

class FilmWriter {
public:
    struct Format {
        int width = 1280;     // even
        int height = 720;     // even
        int frameRate = 30;
        bool sound = false;   // an AAC stereo track at 48 kHz, filled by writeSound()
    };

    FilmWriter();
    ~FilmWriter();
    FilmWriter(const FilmWriter &) = delete;
    FilmWriter &operator=(const FilmWriter &) = delete;

    enum class Opened { ok, noEncoder, notWritable };
    // Sets up the encoders, creates `path` and writes the header: `noEncoder` when the
    // encoders cannot be set up, `notWritable` when the file cannot be written.
    Opened open(const QString &path, const Format &format);
    bool started() const;
    // The film's next frame; false when it could not be encoded or written.
    bool writePicture(const QImage &picture);
    // One frame of planar float stereo samples at 48 kHz, of the sound encoder's frame size
    // (its `pts` is set here); only with `sound`.
    bool writeSound(AVFrame *samples);
    // The sound encoder (its channel layout and frame size), null without sound.
    const AVCodecContext *soundEncoder() const;
    // Frames written so far.
    qint64 frames() const;
    // Flushes the encoders and writes the trailer; false when that fails. Closing a film
    // that was never opened does nothing and succeeds.
    bool close();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace VideoTools
