#include "Imaging/ImagingVideo.h"
#include "Imaging/ImagingVideoPrivate.h"

#include <QFileInfo>
#include <QTransform>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace VideoTools::detail;

// Upper bound of the coded picture we accept to decode (pixels per side).
constexpr int maximumCodedSide = 16384;

// The first picture the decoder gives, or null.
std::unique_ptr<AVFrame, FrameFreer> firstFrame(AVFormatContext *format, int streamIndex, AVCodecContext *codec)
{
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return {};
    bool draining = false;
    while (true) {
        if (!draining) {
            const int read = av_read_frame(format, packet.get());
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
            } else {
                if (packet->stream_index == streamIndex)
                    avcodec_send_packet(codec, packet.get());
                av_packet_unref(packet.get());
            }
        }
        const int got = avcodec_receive_frame(codec, frame.get());
        if (got == 0)
            return frame;
        if (got == AVERROR_EOF)
            return {};
        if (got != AVERROR(EAGAIN))
            return {};
        if (draining)
            return {};
    }
}

} // namespace

namespace VideoTools {
namespace detail {

// Rotation in degrees (counter-clockwise as FFmpeg reports it) and horizontal flip of
// the stream's display matrix.
DisplayTransform displayTransform(const AVStream *stream)
{
    DisplayTransform t;
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return t;
    auto *matrix = reinterpret_cast<const int32_t *>(data);
    // A determinant below zero means the picture is mirrored.
    const double det = double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3];
    int32_t copy[9];
    std::copy(matrix, matrix + 9, copy);
    if (det < 0) {
        t.flipped = true;
        av_display_matrix_flip(copy, 1, 0);
    }
    const double r = av_display_rotation_get(copy);
    t.rotation = std::isnan(r) ? 0 : r;
    return t;
}

} // namespace detail


QImage thumbnail(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return {};
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();

    AVFormatContext *rawFormat = nullptr;
    if (avformat_open_input(&rawFormat, file.constData(), nullptr, nullptr) < 0)
        return {};
    std::unique_ptr<AVFormatContext, InputCloser> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return {};

    const AVCodec *decoder = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return {};
    AVStream *stream = format->streams[streamIndex];
    const AVCodecParameters *par = stream->codecpar;
    if (par->width <= 0 || par->height <= 0 || par->width > maximumCodedSide || par->height > maximumCodedSide)
        return {};

    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), par) < 0)
        return {};
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return {};

    auto frame = firstFrame(format.get(), streamIndex, codec.get());
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return {};

    // Display size of the coded picture (non-square pixels widen or narrow it).
    double displayW = frame->width;
    const double displayH = frame->height;
    const AVRational sar = av_guess_sample_aspect_ratio(format.get(), stream, frame.get());
    if (sar.num > 0 && sar.den > 0)
        displayW = displayW * sar.num / sar.den;

    const detail::DisplayTransform transform = detail::displayTransform(stream);
    const int quarterTurns = int(std::lround(transform.rotation / 90.0));
    const bool exactQuarter = std::abs(transform.rotation - quarterTurns * 90.0) < 0.01;
    const bool swapsSides = exactQuarter && (quarterTurns % 2 != 0);

    // Fit the upright picture within the maximum, never enlarging it.
    const double uprightW = swapsSides ? displayH : displayW;
    const double uprightH = swapsSides ? displayW : displayH;
    const double scale = std::min({1.0, thumbnailMaximumSide / uprightW, thumbnailMaximumSide / uprightH});
    const int outW = std::max(1, int(std::lround(displayW * scale)));
    const int outH = std::max(1, int(std::lround(displayH * scale)));

    std::unique_ptr<SwsContext, ScalerFreer> scaler(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), outW, outH, AV_PIX_FMT_RGB24,
                       SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    QImage image(outW, outH, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) <= 0)
        return {};

    QImage result = image.convertToFormat(QImage::Format_RGB32);
    if (transform.flipped)
        result = result.mirrored(true, false);
    if (transform.rotation != 0) {
        // FFmpeg's angle is counter-clockwise; QTransform::rotate turns clockwise on screen.
        QTransform turn;
        turn.rotate(-transform.rotation);
        result = result.transformed(turn, Qt::SmoothTransformation);
    }
    result.setDevicePixelRatio(1.0);
    return result;
}

} // namespace VideoTools
