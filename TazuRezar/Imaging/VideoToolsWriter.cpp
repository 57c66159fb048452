/*
 * Encodes pictures and sound frames and muxes them into one file. open first builds the container,
 * encoders and colour converter in memory, and only then creates the file and writes its header.
 * writePicture and writeSound stamp their input from running counts and hand it to one shared
 * encode step, which moves finished packets into the file. close flushes both encoders and writes
 * the trailer; destroying the film without it only frees things and leaves the file unfinished.
 * Between a successful open and close the film counts as started, and writes are refused at other
 * times.
 */
#include "Imaging/VideoToolsWriter.h"

#include "Imaging/ImagingVideoPrivate.h"

#include <QFile>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace VideoTools {
namespace {

using namespace VideoTools::detail;

// Also the unit of sound time stamps: one tick is one sample.
constexpr int sampleRate = 48000;

// avformat_free_context does not close the file, so that happens here for a film dropped before
// close(). After close() the pointer is null and this step is passed over.
struct OutputFreer {
    void operator()(AVFormatContext *c) const
    {
        if (c && c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

} // namespace

struct FilmWriter::Private {
    Format format;
    std::unique_ptr<AVFormatContext, OutputFreer> out;
    // Both streams belong to `out` and are freed with it.
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    std::unique_ptr<AVCodecContext, CodecFreer> video;
    std::unique_ptr<AVCodecContext, CodecFreer> audio;
    std::unique_ptr<SwsContext, ScalerFreer> scaler;
    qint64 framesWritten = 0;
    qint64 samplesWritten = 0;
    bool headerWritten = false;
    bool closed = false;

    // Sends one frame, or null to flush, and writes whatever packets are ready. One frame may
    // yield none or several, because the encoder holds pictures back to reorder them.
    bool encode(AVCodecContext *codec, AVFrame *frame, AVStream *stream)
    {
        // An error on a flush is let pass, and the packets still waiting are collected below.
        if (avcodec_send_frame(codec, frame) < 0 && frame)
            return false;
        std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        if (!packet)
            return false;
        while (true) {
            const int got = avcodec_receive_packet(codec, packet.get());
            // EAGAIN means the encoder wants more input, AVERROR_EOF that it is fully flushed;
            // both are a normal end.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            // The muxer may have chosen another time base when the header was written. With 1/30
            // in the encoder and 1/15360 in the stream, time stamp 3 becomes 1536.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, ready for the next round.
            if (av_interleaved_write_frame(out.get(), packet.get()) < 0)
                return false;
        }
    }

    // Touches no file. On failure it may leave things half built, which open throws away.
    bool setUp(const QByteArray &file)
    {
        AVFormatContext *raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, nullptr, file.constData()) < 0 || !raw)
            return false;
        out.reset(raw);

        const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264)
            h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!h264)
            return false;
        videoStream = avformat_new_stream(raw, nullptr);
        video.reset(avcodec_alloc_context3(h264));
        if (!videoStream || !video)
            return false;
        video->width = format.width;
        video->height = format.height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one picture, so the frame count serves directly as time stamp.
        video->time_base = AVRational{1, format.frameRate};
        video->framerate = AVRational{format.frameRate, 1};
        // At most one second between key frames, which keeps seeking quick.
        video->gop_size = format.frameRate;
        video->max_b_frames = 2;
        // Containers such as MP4 hold the codec's parameter sets in their header, and the encoder
        // must know this before it is opened.
        if (raw->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Entries an encoder does not know stay in the dictionary without failing the open, so a
        // fallback encoder works too. The dictionary is freed either way.
        AVDictionary *options = nullptr;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "20", 0);
        const int opened = avcodec_open2(video.get(), h264, &options);
        av_dict_free(&options);
        if (opened < 0 || avcodec_parameters_from_context(videoStream->codecpar, video.get()) < 0)
            return false;
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = AVRational{format.frameRate, 1};

        if (format.sound) {
            const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
            if (!aac)
                return false;
            audioStream = avformat_new_stream(raw, nullptr);
            audio.reset(avcodec_alloc_context3(aac));
            if (!audioStream || !audio)
                return false;
            audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
            audio->sample_rate = sampleRate;
            av_channel_layout_default(&audio->ch_layout, 2);
            audio->bit_rate = 128000;
            audio->time_base = AVRational{1, sampleRate};
            if (raw->oformat->flags & AVFMT_GLOBALHEADER)
                audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (avcodec_open2(audio.get(), aac, nullptr) < 0
                || avcodec_parameters_from_context(audioStream->codecpar, audio.get()) < 0)
                return false;
            audioStream->time_base = audio->time_base;
        }

        // Both sides have the same size, so only the colours are converted; writePicture has
        // scaled the picture before.
        scaler.reset(sws_getContext(format.width, format.height, AV_PIX_FMT_BGRA, format.width, format.height,
                                    AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        return bool(scaler);
    }
};

FilmWriter::FilmWriter() : d(std::make_unique<Private>()) {}

FilmWriter::~FilmWriter() = default;

FilmWriter::Opened FilmWriter::open(const QString &path, const Format &format)
{
    // Starts from a clean state, dropping any film opened before on this object.
    d = std::make_unique<Private>();
    d->format = format;
    // YUV 4:2:0 stores colour at half the width and height, hence the even sides.
    if (format.width <= 0 || format.height <= 0 || format.width % 2 || format.height % 2 || format.frameRate <= 0)
        return Opened::noEncoder;
    const QByteArray file = QFile::encodeName(path);
    if (!d->setUp(file)) {
        d = std::make_unique<Private>();
        return Opened::noEncoder;
    }
    AVFormatContext *raw = d->out.get();
    // When this or the header fails, headerWritten stays false: started() is false, writes are
    // refused and close() does nothing.
    if (avio_open(&raw->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
        return Opened::notWritable;
    if (avformat_write_header(raw, nullptr) < 0)
        return Opened::notWritable;
    d->headerWritten = true;
    return Opened::ok;
}

bool FilmWriter::started() const { return d->headerWritten && !d->closed; }

bool FilmWriter::writePicture(const QImage &picture)
{
    if (!started() || picture.isNull())
        return false;
    const QSize size(d->format.width, d->format.height);
    QImage canvas = picture.size() == size ? picture
                                           : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // These three formats share the byte order the scaler was set up for; others are converted
    // first.
    if (canvas.format() != QImage::Format_RGB32 && canvas.format() != QImage::Format_ARGB32
        && canvas.format() != QImage::Format_ARGB32_Premultiplied)
        canvas = canvas.convertToFormat(QImage::Format_RGB32);
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!frame)
        return false;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    const uint8_t *src[4] = {canvas.constBits(), nullptr, nullptr, nullptr};
    const int stride[4] = {int(canvas.bytesPerLine()), 0, 0, 0};
    sws_scale(d->scaler.get(), src, stride, 0, size.height(), frame->data, frame->linesize);
    // The number is used up even if encoding then fails, so frames() counts attempts that got this
    // far.
    frame->pts = d->framesWritten++;
    return d->encode(d->video.get(), frame.get(), d->videoStream);
}

bool FilmWriter::writeSound(AVFrame *samples)
{
    if (!started() || !d->audio || !samples)
        return false;
    // Overwrites the caller's time stamp with the samples sent so far: frames of 1024 get 0, 1024,
    // 2048.
    samples->pts = d->samplesWritten;
    d->samplesWritten += samples->nb_samples;
    return d->encode(d->audio.get(), samples, d->audioStream);
}

const AVCodecContext *FilmWriter::soundEncoder() const { return d->audio.get(); }

qint64 FilmWriter::frames() const { return d->framesWritten; }

bool FilmWriter::close()
{
    if (!d->headerWritten || d->closed)
        return true;
    // Set before the flush, so a second close() returns true without writing another trailer, even
    // when the first one failed.
    d->closed = true;
    bool ok = d->encode(d->video.get(), nullptr, d->videoStream);
    // The call stands before `&& ok` so that the sound is flushed even if the video flush failed.
    if (d->audio)
        ok = d->encode(d->audio.get(), nullptr, d->audioStream) && ok;
    // Both encoders must be empty by now, as no packet can follow the trailer.
    if (av_write_trailer(d->out.get()) < 0)
        ok = false;
    if (d->out->pb)
        avio_closep(&d->out->pb);
    return ok;
}

} // namespace VideoTools
