#pragma once

// Owners of what FFmpeg allocates, each freed through the function FFmpeg
// made for it. Everything is inline, so a user links only the libraries of
// the types it really frees (its area states them).

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace travia::plataforma {

// Thread: plain value.
struct LiberarAV {
  void operator()(AVFrame* p) const noexcept { av_frame_free(&p); }
  void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
  void operator()(AVCodecContext* p) const noexcept { avcodec_free_context(&p); }
  void operator()(AVBufferRef* p) const noexcept { av_buffer_unref(&p); }
  void operator()(SwsContext* p) const noexcept { sws_freeContext(p); }
  void operator()(SwrContext* p) const noexcept { swr_free(&p); }
};

template <class T>
using PunteroAV = std::unique_ptr<T, LiberarAV>;

// A demuxer's context is closed with its input; a muxer's is freed on its
// own, once its writer has closed the I/O it was given.
// Thread: plain value.
struct CerrarEntradaAV {
  void operator()(AVFormatContext* p) const noexcept { avformat_close_input(&p); }
};
using EntradaAV = std::unique_ptr<AVFormatContext, CerrarEntradaAV>;
// Thread: plain value.
struct LiberarSalidaAV {
  void operator()(AVFormatContext* p) const noexcept { avformat_free_context(p); }
};
using SalidaAV = std::unique_ptr<AVFormatContext, LiberarSalidaAV>;

}  // namespace travia::plataforma
