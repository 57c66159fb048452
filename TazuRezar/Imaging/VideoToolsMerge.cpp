// Joining clips with the FFmpeg libraries: decode, turn upright, fit into 1280 × 720 on
// black at 30 fps, encode H.264; sound resampled to 48 kHz stereo, silence where a clip has
// none, encoded AAC; muxed as MPEG-4.

#include "Imaging/VideoToolsMerge.h"

#include "Imaging/ImagingVideoPrivate.h"
#include "Imaging/VideoToolsWriter.h"
#include "RezarCore/ModelsCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <QUuid>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace VideoTools {
namespace {

// The queue, the resampler and the sample counts of each clip use this rate. FilmWriter sets its
// AAC encoder from a constant of its own with the same value, so the two must change together.
constexpr int sampleRate = 48000;
// A clip with a larger coded side ends the whole merge with its reading error; it is not skipped
// like a clip without a picture.
constexpr int maximumCodedSide = 16384;

using namespace VideoTools::detail;

struct SwrFreer {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
struct FifoFreer {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};

using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

CoreError unreadable(const QString &path)
{
    return CoreError::message(QStringLiteral("Không đọc được video %1.").arg(QFileInfo(path).fileName()));
}
CoreError notStarted() { return CoreError::message(QStringLiteral("Không khởi tạo được bản ghép.")); }
CoreError exportFailed() { return CoreError::message(QStringLiteral("Xuất video chưa thành công.")); }

// A negative index means the clip has no such stream; av_find_best_stream returns its error code
// there, so test the sign and not for -1. A duration of 0 means unknown.
struct Input {
    std::unique_ptr<AVFormatContext, InputCloser> format;
    int videoIndex = -1;
    int audioIndex = -1;
    double duration = 0;   // seconds
};

// Throws for a file that cannot be opened or probed, but returns normally with a negative
// videoIndex for one without pictures, which mergeNow then leaves out.
Input openInput(const QString &path)
{
    Input in;
    AVFormatContext *raw = nullptr;
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (!QFileInfo(path).isFile() || avformat_open_input(&raw, file.constData(), nullptr, nullptr) < 0)
        throw unreadable(path);
    // Ownership is taken before the next check, so that the throw below closes the file.
    in.format.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        throw unreadable(path);
    in.videoIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    in.audioIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (in.videoIndex >= 0) {
        const AVCodecParameters *par = raw->streams[in.videoIndex]->codecpar;
        // A picture without a size counts as no picture.
        if (par->width <= 0 || par->height <= 0)
            in.videoIndex = -1;
        else if (par->width > maximumCodedSide || par->height > maximumCodedSide)
            throw unreadable(path);
    }
    // The container's duration counts in AV_TIME_BASE units: 2500000 becomes 2.5 s. Without one,
    // the video stream's own duration is used in its own time base, and failing that it stays 0.
    if (raw->duration > 0)
        in.duration = double(raw->duration) / AV_TIME_BASE;
    else if (in.videoIndex >= 0 && raw->streams[in.videoIndex]->duration > 0)
        in.duration = raw->streams[in.videoIndex]->duration * av_q2d(raw->streams[in.videoIndex]->time_base);
    return in;
}

// Returns null on failure and leaves the verdict to append: no video decoder ends the merge, no
// sound decoder only makes the clip silent.
std::unique_ptr<AVCodecContext, CodecFreer> openDecoder(const AVStream *stream)
{
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return {};
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
        return {};
    // Packets reach the decoder with the stream's time stamps, so it has to be told their unit.
    codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return {};
    return codec;
}

// Call open once, append once for each clip in film order, then close. Pictures go straight to the
// film, while sound passes through a sample queue that cuts it into the encoder's frame size. The
// two running counts span the whole film; each clip notes them at its start and measures its own
// span from there.
class Merger {
public:
    explicit Merger(const QString &path) : m_path(path) {}

    void open()
    {
        switch (m_film.open(m_path, {mergeWidth, mergeHeight, mergeFrameRate, true})) {
        case FilmWriter::Opened::ok: break;
        case FilmWriter::Opened::noEncoder: throw notStarted();
        case FilmWriter::Opened::notWritable: throw exportFailed();
        }
        // Room for one second to begin with; av_audio_fifo_write enlarges the queue when more is
        // put in.
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, sampleRate));
        if (!m_fifo)
            throw notStarted();
    }

    // Appends one clip: its pictures for its whole duration, its sound or silence.
    void append(Input &in, const QString &path)
    {
        // The clip must have a valid videoIndex, which is used unchecked here; mergeNow passes on
        // no others.
        AVFormatContext *format = in.format.get();
        AVStream *vstream = format->streams[in.videoIndex];
        auto vdec = openDecoder(vstream);
        if (!vdec)
            throw unreadable(path);
        std::unique_ptr<AVCodecContext, CodecFreer> adec;
        std::unique_ptr<SwrContext, SwrFreer> resampler;
        if (in.audioIndex >= 0) {
            adec = openDecoder(format->streams[in.audioIndex]);
            if (adec) {
                SwrContext *swr = nullptr;
                AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;   // the film's sound
                if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLTP, sampleRate, &adec->ch_layout,
                                        adec->sample_fmt, adec->sample_rate, 0, nullptr) < 0
                    || swr_init(swr) < 0) {
                    // The decoder is dropped together with the resampler, so that either both
                    // exist or neither does. takeAudio tests only the decoder before it uses both.
                    swr_free(&swr);
                    adec.reset();
                } else {
                    resampler.reset(swr);
                }
            }
        }
        const detail::DisplayTransform turn = detail::displayTransform(vstream);
        // Recordings need not begin at time 0. With a start_time of 1400000, a picture stamped 1.4
        // s falls on the clip's frame 0.
        const double start = format->start_time != AV_NOPTS_VALUE ? double(format->start_time) / AV_TIME_BASE : 0;
        // A clip of 2.5 s takes 75 frames and 120000 samples. A clip of unknown duration still
        // shows one frame, with no sound.
        const qint64 clipFrames = std::max<qint64>(1, std::llround(in.duration * mergeFrameRate));
        const qint64 clipSamples = std::llround(in.duration * sampleRate);
        const qint64 firstFrame = m_framesWritten;
        const qint64 firstSample = m_samplesQueued;
        QImage canvas;   // the newest picture, fitted
        bool haveCanvas = false;

        Packet packet(av_packet_alloc());
        Frame frame(av_frame_alloc());
        if (!packet || !frame)
            throw exportFailed();

        // Brings any source frame rate to the film's fixed one. How long a picture lasts is known
        // only when the next one arrives, so the newest waits in the canvas and is written then,
        // or at the clip's end.
        auto takeVideo = [&](bool flush) {
            // A null packet tells the decoder that no more input comes, so that it hands out the
            // pictures it still holds back.
            if (flush)
                avcodec_send_packet(vdec.get(), nullptr);
            while (avcodec_receive_frame(vdec.get(), frame.get()) == 0) {
                const int64_t pts = frame->best_effort_timestamp;
                const double t = (pts == AV_NOPTS_VALUE ? 0 : pts * av_q2d(vstream->time_base)) - start;
                // Output frames before this picture's time show the previous picture.
                const qint64 due = std::min(clipFrames, std::max<qint64>(0, std::llround(t * mergeFrameRate)));
                // With pictures at 0 and 0.1 s, the second has due = 3, so the first fills frames
                // 0 to 2. At 120 pictures a second the one at 1/120 s has due = 0 and replaces the
                // first unseen. The bound of clipFrames keeps late pictures from lengthening the
                // clip.
                while (haveCanvas && m_framesWritten - firstFrame < due)
                    writePicture(canvas);
                canvas = fitted(*frame, turn);
                // After a picture that could not be converted nothing is written until a good one
                // comes, which then also fills the gap.
                haveCanvas = !canvas.isNull();
                av_frame_unref(frame.get());
            }
        };
        // Sound is laid end to end from the clip's first sample; its time stamps are not read.
        auto takeAudio = [&](bool flush) {
            if (!adec)
                return;
            if (flush)
                avcodec_send_packet(adec.get(), nullptr);
            while (avcodec_receive_frame(adec.get(), frame.get()) == 0) {
                queueResampled(resampler.get(), frame.get(), firstSample + clipSamples);
                av_frame_unref(frame.get());
            }
        };

        // The end of the file and a read error both end the loop, and the steps below still fill
        // the clip's full span. A packet the decoder refuses is passed over.
        while (av_read_frame(format, packet.get()) >= 0) {
            if (packet->stream_index == in.videoIndex) {
                if (avcodec_send_packet(vdec.get(), packet.get()) >= 0)
                    takeVideo(false);
            } else if (adec && packet->stream_index == in.audioIndex) {
                if (avcodec_send_packet(adec.get(), packet.get()) >= 0)
                    takeAudio(false);
            }
            av_packet_unref(packet.get());
        }
        // The order matters for the sound: the decoder's last samples must go through the
        // resampler before its own tail is drawn out.
        takeVideo(true);
        takeAudio(true);
        if (resampler)
            queueResampled(resampler.get(), nullptr, firstSample + clipSamples);
        // The clip's full span: hold the last picture, fill the sound with silence.
        if (!haveCanvas) {
            // No usable picture remains, so the frames still owed are black.
            canvas = QImage(mergeWidth, mergeHeight, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::black);
        }
        while (m_framesWritten - firstFrame < clipFrames)
            writePicture(canvas);
        // The limit given to queueResampled keeps this count from going negative; 0 adds nothing.
        queueSilence(firstSample + clipSamples - m_samplesQueued);
        // Less than one encoder frame stays queued and is completed by the next clip's sound, so
        // no gap opens at the joint. With frames of 1024, 120000 samples give 117 frames and leave
        // 192.
        drainAudio(false);
    }

    // The queue has to be emptied first, since the film refuses sound once it is closed.
    void close()
    {
        drainAudio(true);
        if (!m_film.close())
            throw exportFailed();
    }

private:
    static QImage fitted(const AVFrame &frame, const detail::DisplayTransform &turn)
    {
        // Made anew from each frame's own size and format, so a stream that changes either midway
        // still converts.
        std::unique_ptr<SwsContext, ScalerFreer> toRgb(sws_getContext(frame.width, frame.height,
                                                                    AVPixelFormat(frame.format), frame.width,
                                                                    frame.height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                                                    nullptr, nullptr, nullptr));
        if (!toRgb)
            return {};
        // On a little-endian machine Format_RGB32 lies in memory as B, G, R and a fourth byte,
        // which is what AV_PIX_FMT_BGRA writes.
        QImage picture(frame.width, frame.height, QImage::Format_RGB32);
        uint8_t *dst[4] = {picture.bits(), nullptr, nullptr, nullptr};
        int stride[4] = {int(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(toRgb.get(), frame.data, frame.linesize, 0, frame.height, dst, stride);
        // The flip has to come before the rotation: with a quarter turn the opposite order gives a
        // picture upside down to this one.
        if (turn.flipped)
            picture = picture.mirrored(true, false);
        if (turn.rotation != 0) {
            QTransform t;
            t.rotate(-turn.rotation);   // FFmpeg turns counter-clockwise
            // A quarter turn swaps the sides, 1920 × 1080 becoming 1080 × 1920, so the scale below
            // must be taken from the turned picture.
            picture = picture.transformed(t, Qt::FastTransformation);
        }
        // The smaller ratio fits both sides. For 1080 × 1920 it is 0.375, giving 405 × 720 placed
        // 437.5 from the left; a picture smaller than the film is enlarged.
        const double s = std::min(double(mergeWidth) / picture.width(), double(mergeHeight) / picture.height());
        const QSizeF size(picture.width() * s, picture.height() * s);
        QImage canvas(mergeWidth, mergeHeight, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF((mergeWidth - size.width()) / 2, (mergeHeight - size.height()) / 2), size),
                          picture);
        return canvas;
    }

    void writePicture(const QImage &canvas)
    {
        if (!m_film.writePicture(canvas))
            throw exportFailed();
        // Counted only after success; append compares this count with each picture's due frame.
        ++m_framesWritten;
    }

    // Resamples `input` (null: the resampler's tail) into the queue, never past `limit`.
    void queueResampled(SwrContext *swr, const AVFrame *input, qint64 limit)
    {
        // swr_get_out_samples gives an upper bound that includes samples held in the resampler.
        // The added 256 keeps the capacity above zero when that bound is 0, as a frame buffer
        // cannot be made for no samples.
        const int capacity = swr_get_out_samples(swr, input ? input->nb_samples : 0) + 256;
        Frame converted(av_frame_alloc());
        converted->format = AV_SAMPLE_FMT_FLTP;
        converted->sample_rate = sampleRate;
        av_channel_layout_copy(&converted->ch_layout, &m_film.soundEncoder()->ch_layout);
        converted->nb_samples = capacity;
        if (av_frame_get_buffer(converted.get(), 0) < 0)
            throw exportFailed();
        const int got = swr_convert(swr, converted->data, capacity,
                                    input ? const_cast<const uint8_t **>(input->extended_data) : nullptr,
                                    input ? input->nb_samples : 0);
        if (got <= 0)
            return;
        // Sound that outlasts the clip is cut, or it would push back the sound of all later clips.
        // With a limit of 120000 and 119500 queued, 1024 new samples are cut to 500.
        const qint64 room = limit - m_samplesQueued;
        const int keep = int(std::clamp<qint64>(got, 0, std::max<qint64>(0, room)));
        if (keep > 0) {
            av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(converted->data), keep);
            m_samplesQueued += keep;
        }
        drainAudio(false);
    }

    // Works in pieces to keep the buffers small: 10000 samples go in as 4096, 4096 and 1808. It
    // only queues; append drains afterwards.
    void queueSilence(qint64 samples)
    {
        while (samples > 0) {
            const int chunk = int(std::min<qint64>(samples, 4096));
            Frame silent(av_frame_alloc());
            silent->format = AV_SAMPLE_FMT_FLTP;
            silent->sample_rate = sampleRate;
            av_channel_layout_copy(&silent->ch_layout, &m_film.soundEncoder()->ch_layout);
            silent->nb_samples = chunk;
            if (av_frame_get_buffer(silent.get(), 0) < 0)
                throw exportFailed();
            av_samples_set_silence(silent->data, 0, chunk, 2, AV_SAMPLE_FMT_FLTP);
            av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(silent->data), chunk);
            m_samplesQueued += chunk;
            samples -= chunk;
        }
    }

    // Passes the queue on in whole encoder frames. With `all` the remainder goes too, filled up
    // with silence, so use that only at the film's end: earlier it would put a gap into the sound.
    void drainAudio(bool all)
    {
        // A frame size of 0 means the encoder accepts any number of samples, and 1024 is used
        // then.
        const int size = m_film.soundEncoder()->frame_size > 0 ? m_film.soundEncoder()->frame_size : 1024;
        while (av_audio_fifo_size(m_fifo.get()) >= size || (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int n = std::min(size, av_audio_fifo_size(m_fifo.get()));
            Frame out(av_frame_alloc());
            out->format = AV_SAMPLE_FMT_FLTP;
            out->sample_rate = sampleRate;
            av_channel_layout_copy(&out->ch_layout, &m_film.soundEncoder()->ch_layout);
            out->nb_samples = size;
            if (av_frame_get_buffer(out.get(), 0) < 0)
                throw exportFailed();
            // The new buffer's contents are undefined, so silence goes in first and the samples
            // over it. A last rest of 192 in a frame of 1024 is followed by 832 silent ones.
            av_samples_set_silence(out->data, 0, size, 2, AV_SAMPLE_FMT_FLTP);
            av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(out->data), n);
            if (!m_film.writeSound(out.get()))
                throw exportFailed();
        }
    }

    QString m_path;
    FilmWriter m_film;
    std::unique_ptr<AVAudioFifo, FifoFreer> m_fifo;
    qint64 m_framesWritten = 0;
    // Counts samples put into the queue, including those not yet encoded.
    qint64 m_samplesQueued = 0;
};

} // namespace

// Opens every clip before creating any output, so an unreadable clip ends the merge without
// leaving a file.
void mergeNow(const QStringList &clips, const QString &output)
{
    if (clips.isEmpty())
        throw CoreError::message(QStringLiteral("Chọn ít nhất một video lời chúc."));
    std::vector<Input> inputs;
    QStringList paths;
    double total = 0;
    for (const QString &clip : clips) {
        Input in = openInput(clip);
        if (in.videoIndex < 0)
            continue;   // no picture: left out, the cursor does not move
        total += in.duration;
        paths.append(clip);
        inputs.push_back(std::move(in));
    }
    if (inputs.empty() || total <= 0)
        throw CoreError::message(QStringLiteral("Không có video hợp lệ để ghép."));

    const QFileInfo target(output);
    // Lies in the output's own folder so that the final rename need not cross file systems, and
    // ends in .mp4 because FilmWriter takes the container from the name. "film.mp4" becomes
    // something like ".film-1a2b3c4d.mp4".
    const QString temporary = target.dir().filePath(QStringLiteral(".") + target.completeBaseName() + QStringLiteral("-")
                                                    + QUuid::createUuid().toString(QUuid::Id128).left(8)
                                                    + QStringLiteral(".mp4"));
    try {
        Merger merger(temporary);
        merger.open();
        for (std::size_t i = 0; i < inputs.size(); ++i)
            merger.append(inputs[i], paths[qsizetype(i)]);
        merger.close();
    } catch (...) {
        // The merger is already destroyed here and its file closed, so the partial film can be
        // removed.
        QFile::remove(temporary);
        throw;
    }
    // QFile::rename does not overwrite, so an earlier output has to go first. It is kept until the
    // new film is complete.
    QFile::remove(output);
    if (!QFile::rename(temporary, output)) {
        QFile::remove(temporary);
        throw exportFailed();
    }
}

// The lists are taken by value because a coroutine outlives the call that started it, and
// references could dangle while it is suspended.
QCoro::Task<void> merge(QStringList clips, QString output)
{
    // Exceptions travel as a returned value and are thrown again after the wait, so the caller
    // catches the CoreError with its own type.
    QFuture<std::exception_ptr> work = QtConcurrent::run([clips, output]() -> std::exception_ptr {
        try {
            mergeNow(clips, output);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    std::exception_ptr error = co_await work;
    if (error)
        std::rethrow_exception(error);
}

} // namespace VideoTools
