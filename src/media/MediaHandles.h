#pragma once

#include "foundation/Error.h"

#include <memory>

// FFmpeg's types, declared here so that only the media layer's sources include FFmpeg.
struct AVAudioFifo;
struct AVCodecContext;
struct AVDictionary;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace vesk::media {

// One deleter per FFmpeg handle: each calls the library's own release function, so
// every handle the media layer holds lives in a std::unique_ptr and is released on every
// path, errors included.
struct InputFormatDeleter { void operator()(AVFormatContext* context) const; };   // avformat_close_input
struct OutputFormatDeleter { void operator()(AVFormatContext* context) const; };  // avformat_free_context
struct CodecContextDeleter { void operator()(AVCodecContext* context) const; };
struct FrameDeleter { void operator()(AVFrame* frame) const; };
struct PacketDeleter { void operator()(AVPacket* packet) const; };
struct SwsContextDeleter { void operator()(SwsContext* context) const; };
struct SwrContextDeleter { void operator()(SwrContext* context) const; };
struct AudioFifoDeleter { void operator()(AVAudioFifo* fifo) const; };
struct FilterGraphDeleter { void operator()(AVFilterGraph* graph) const; };
struct DictionaryDeleter { void operator()(AVDictionary* dictionary) const; };
// Frees the I/O context's buffer (which FFmpeg may have replaced) and then the context.
struct IoContextDeleter { void operator()(AVIOContext* context) const; };

using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;

// Allocation only fails when memory runs out; the error then says so.
Result<FramePtr> allocFrame();
Result<PacketPtr> allocPacket();
// A new reference to the data of `frame` (no pixel copy).
Result<FramePtr> referenceFrame(const AVFrame* frame);

} // namespace vesk::media
