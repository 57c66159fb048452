#pragma once
// What the video tools share inside the imaging library.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace VideoTools::detail {

// Owners of FFmpeg objects for std::unique_ptr.
struct InputCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};


// Rotation in degrees (counter-clockwise as FFmpeg reports it) and horizontal flip of a
// video stream's display matrix.
struct DisplayTransform {
    double rotation = 0;
    bool flipped = false;
};

DisplayTransform displayTransform(const AVStream *stream);

} // namespace VideoTools::detail
