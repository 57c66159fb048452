/*
 * Generates media files for tests: video through FFmpeg, looping GIFs through giflib, HEIC stills
 * through libheif, and pictures of faces from a stored photo. writeClip drives the video part:
 * writeClipOnce encodes a file, readRotation reads its angle back, and a mismatch leads to a
 * second encoding with the angle reversed. The writers return false on failure, and the video and
 * HEIC ones also leave a message when the caller passes a string for it.
 */
#include "TestMedia.h"

#include <QFile>
#include <QPainter>

#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <gif_lib.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace TestMedia {

namespace {

// Plain colours that repeat after four frames, so neighbours differ: frame 5 gives 5 % 4 = 1, the
// green of frame 1.
QImage defaultFrame(int n, int w, int h)
{
    static const QColor colors[] = {QColor(220, 40, 40), QColor(40, 160, 60), QColor(40, 70, 210), QColor(240, 200, 40)};
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colors[n % 4]);
    return img;
}

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}


} // namespace

// The order matters: stream parameters and the display matrix must be set before the header is
// written, and the encoder must be flushed before the trailer. Each library object gets a guard,
// so an early return releases what exists so far, in reverse order.
static bool writeClipOnce(const QString &path, const Clip &clip, bool invertRotation, QString *error)
{
    const QByteArray file = path.toUtf8();
    AVFormatContext *format = nullptr;
    // With no format named, the muxer is chosen from the extension of the path.
    if (avformat_alloc_output_context2(&format, nullptr, nullptr, file.constData()) < 0 || !format)
        return fail(error, QStringLiteral("no muxer for %1").arg(path));
    // Freeing the context does not close the file, so the guard closes it first; `pb` stays null
    // until avio_open, which covers the earlier returns.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> formatGuard(format, [](AVFormatContext *f) {
        if (f->pb)
            avio_closep(&f->pb);
        avformat_free_context(f);
    });

    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return fail(error, QStringLiteral("no MPEG-4 encoder"));
    AVStream *stream = avformat_new_stream(format, nullptr);
    AVCodecContext *enc = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> encGuard(enc, [](AVCodecContext *c) {
        avcodec_free_context(&c);
    });
    enc->width = clip.width;
    enc->height = clip.height;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame, so the frame number can serve as its timestamp: at 10 fps, frame 3 is
    // shown at 0.3 s.
    enc->time_base = AVRational{1, clip.fps};
    enc->framerate = AVRational{clip.fps, 1};
    // Makes each frame a keyframe, decodable without its neighbours.
    enc->gop_size = 1;
    enc->bit_rate = 4'000'000;
    // Such containers keep the codec's setup data in their own header. The flag must be set before
    // avcodec_open2, which produces that data.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0)
        return fail(error, QStringLiteral("cannot open the encoder"));
    // Copied only after opening, when the encoder's setup data exists.
    avcodec_parameters_from_context(stream->codecpar, enc);
    // Only a request: avformat_write_header may choose another time base, which is why drain
    // rescales the timestamps.
    stream->time_base = enc->time_base;
    if (clip.rotation % 360 != 0) {
        auto *matrix = reinterpret_cast<int32_t *>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix)
            return fail(error, QStringLiteral("no display matrix"));
        // A recording shown turned clockwise reads back as a negative (clockwise) angle, as
        // a phone's portrait clip does. The MP4 muxer of FFmpeg 5 stores the matrix it is
        // given transposed, so the angle written is the opposite of the one read back;
        // writeClip checks the file afterwards.
        av_display_rotation_set(matrix, double(clip.rotation) * (invertRotation ? -1 : 1));
    }
    if (avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
        return fail(error, QStringLiteral("cannot write %1").arg(path));
    if (avformat_write_header(format, nullptr) < 0)
        return fail(error, QStringLiteral("cannot write the header"));

    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frameGuard(frame, [](AVFrame *f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket *)> packetGuard(packet, [](AVPacket *p) { av_packet_free(&p); });
    // av_frame_get_buffer sizes its planes from these three fields, so they come first.
    frame->format = enc->pix_fmt;
    frame->width = enc->width;
    frame->height = enc->height;
    if (av_frame_get_buffer(frame, 0) < 0)
        return fail(error, QStringLiteral("no frame buffer"));
    // Format_RGB32 holds 0xffRRGGBB words, which lie in memory as B, G, R, A on a little-endian
    // machine.
    SwsContext *sws = sws_getContext(clip.width, clip.height, AV_PIX_FMT_BGRA, clip.width, clip.height,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    std::unique_ptr<SwsContext, void (*)(SwsContext *)> swsGuard(sws, sws_freeContext);

    // Moves finished packets from the encoder to the file. EAGAIN (it wants another frame) and EOF
    // (it is flushed) are the normal ends; other errors fail. With `flush`, the null frame tells
    // the encoder that no more input comes, so it hands out what it still holds.
    auto drain = [&](bool flush) -> bool {
        if (flush)
            avcodec_send_frame(enc, nullptr);
        while (true) {
            const int r = avcodec_receive_packet(enc, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // If the muxer chose 1/10240 for a 10 fps clip, timestamp 3 becomes 3072.
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    };

    for (int n = 0; n < clip.frames; ++n) {
        QImage img = clip.draw ? clip.draw(n, clip.width, clip.height) : defaultFrame(n, clip.width, clip.height);
        // A `draw` callback may return another size or format; the conversion below reads exactly
        // clip.height rows of 32-bit pixels.
        img = img.convertToFormat(QImage::Format_RGB32).scaled(clip.width, clip.height);
        // The encoder may still refer to the previous picture's buffer; this gives the frame a
        // buffer of its own before it is overwritten.
        if (av_frame_make_writable(frame) < 0)
            return fail(error, QStringLiteral("frame not writable"));
        const uint8_t *src[1] = {img.constBits()};
        const int srcStride[1] = {int(img.bytesPerLine())};
        sws_scale(sws, src, srcStride, 0, clip.height, frame->data, frame->linesize);
        frame->pts = n;
        if (avcodec_send_frame(enc, frame) < 0 || !drain(false))
            return fail(error, QStringLiteral("encoding failed"));
    }
    if (!drain(true))
        return fail(error, QStringLiteral("flushing failed"));
    if (av_write_trailer(format) < 0)
        return fail(error, QStringLiteral("cannot write the trailer"));
    return true;
}

// The display rotation a file reads back with, clockwise in degrees.
static int readRotation(const QString &path)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return 0;
    int result = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) {
            size_t size = 0;
            const uint8_t *data = av_stream_get_side_data(format->streams[index], AV_PKT_DATA_DISPLAYMATRIX, &size);
            // FFmpeg reports the angle counterclockwise, hence the minus sign. A stream without a
            // matrix keeps 0.
            if (data && size >= 9 * sizeof(int32_t))
                result = int(std::lround(-av_display_rotation_get(reinterpret_cast<const int32_t *>(data))));
        }
    }
    avformat_close_input(&format);
    // Brings the angle into 0 to 359: -90 becomes 270.
    return ((result % 360) + 360) % 360;
}

// Tries the angle as given, then reversed, and accepts the first file that reads back as wanted.
// For a rotation of 90, a first file reading 270 is overwritten by one written with -90. Angles of
// 0 and 180 equal their own opposites, so reversing changes nothing for them.
bool writeClip(const QString &path, const Clip &clip, QString *error)
{
    const int wanted = ((clip.rotation % 360) + 360) % 360;
    for (bool invert : {false, true}) {
        if (!writeClipOnce(path, clip, invert, error))
            return false;
        if (readRotation(path) == wanted)
            return true;
    }
    return fail(error, QStringLiteral("the rotation does not read back"));
}

// The first frame sets the size and later ones are stretched to it. `delayCs` is in hundredths of
// a second, the GIF unit. No frames means false, with no file created.
bool writeGif(const QString &path, const QList<QImage> &frames, int delayCs)
{
    if (frames.isEmpty())
        return false;
    const int w = frames.first().width(), h = frames.first().height();
    int err = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &err);
    if (!gif)
        return false;
    // A fixed 6 x 6 x 6 colour cube.
    GifColorType colors[256] = {};
    // Entry 36r + 6g + b holds the levels r, g, b (0 to 5) times 51: entry 44 is (51, 51, 102).
    // The other 40 entries stay black; they are there because giflib accepts only powers of two as
    // a map size.
    for (int i = 0; i < 216; ++i)
        colors[i] = GifColorType{GifByteType((i / 36) * 51), GifByteType(((i / 6) % 6) * 51), GifByteType((i % 6) * 51)};
    ColorMapObject *map = GifMakeMapObject(256, colors);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    // giflib keeps its own copy of the map, so this one can go at once.
    GifFreeMapObject(map);
    // The payload of the looping extension: a block id of 1, then a two-byte repeat count, where 0
    // means endless.
    const unsigned char loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
         && EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK
         && EGifPutExtensionTrailer(gif) == GIF_OK;
    std::vector<GifByteType> row(size_t(w), 0);
    for (const QImage &frameImage : frames) {
        // Leaves the loop without returning, so that the file handle is still closed below.
        if (!ok)
            break;
        const QImage img = frameImage.convertToFormat(QImage::Format_RGB32).scaled(w, h);
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.DelayTime = delayCs;
        // Must be set explicitly: the zero from the initialiser would make entry 0, black,
        // transparent.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK
             && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // Adding 25 rounds to the nearest level. The colour (220, 40, 40) gives levels 4,
                // 1, 1, so index 144 + 6 + 1 = 151, which the map shows as (204, 51, 51).
                const int r = (qRed(line[x]) + 25) / 51, g = (qGreen(line[x]) + 25) / 51, b = (qBlue(line[x]) + 25) / 51;
                row[size_t(x)] = GifByteType(r * 36 + g * 6 + b);
            }
            ok = EGifPutLine(gif, row.data(), w) == GIF_OK;
        }
    }
    // Runs after a failed write too, since closing also frees the handle; a failed close makes the
    // result false.
    if (EGifCloseFile(gif, &err) != GIF_OK)
        ok = false;
    return ok;
}

// Encodes lossily, so pixels read back close to the picture but not necessarily equal. An alpha
// channel is kept when the picture has one.
bool writeHeic(const QString &path, const QImage &picture, QString *error)
{
    const bool alpha = picture.hasAlphaChannel();
    // The packed byte order must match the chroma chosen below: R, G, B, with A only when there is
    // alpha.
    const QImage rgba = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return fail(error, QStringLiteral("no HEVC encoder"));
    std::unique_ptr<heif_encoder, void (*)(heif_encoder *)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 95);
    heif_image *rawImage = nullptr;
    const heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if (heif_image_create(rgba.width(), rgba.height(), heif_colorspace_RGB, chroma, &rawImage).code != heif_error_Ok)
        return fail(error, QStringLiteral("no picture"));
    std::unique_ptr<heif_image, void (*)(const heif_image *)> image(rawImage, heif_image_release);
    heif_image_add_plane(image.get(), heif_channel_interleaved, rgba.width(), rgba.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane)
        return fail(error, QStringLiteral("no plane"));
    const int rowBytes = rgba.width() * (alpha ? 4 : 3);
    // Copied row by row because the two sides may pad differently: a 5-pixel RGB row has 15 bytes,
    // but QImage starts the next one after 16.
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgba.constScanLine(y), size_t(rowBytes));
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return fail(error, QStringLiteral("encoding failed"));
    if (heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code != heif_error_Ok)
        return fail(error, QStringLiteral("writing failed"));
    return true;
}

// Loaded from disk on the first call and kept; later calls share the pixels until a caller changes
// its copy. A file that cannot be read gives a null image.
QImage faceFixture()
{
    static const QImage image(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png"));
    return image;
}

// Repeats the same photo from left to right without overlap: copy i starts at i times its width,
// so a count of 3 gives a picture three photos wide.
QImage facesSideBySide(int count)
{
    const QImage face = faceFixture().convertToFormat(QImage::Format_RGB32);
    QImage image(face.width() * count, face.height(), QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < count; ++i)
        painter.drawImage(i * face.width(), 0, face);
    return image;
}

} // namespace TestMedia
