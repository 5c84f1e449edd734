// The ffmpeg functions the code calls, linked into the test programs in place of the libraries: each
// loads its library on first use and calls through. Linked directly, libavformat and libavcodec pull
// in some ninety codec, network and font libraries that the dynamic loader maps and binds at every
// start, which costs more CPU than most tests; only the tests that read or play audio need them.
// Each definition below has its header's signature (a mismatch does not compile).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version_major.h>
#include <libavformat/avformat.h>
#include <libavformat/version_major.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version_major.h>
}

namespace {

// Defines ffmpeg's C functions under their own names, so the linker finds them here and no ffmpeg
// library is needed at program start. A call goes to its wrapper, which on first use asks a handle
// function for the loaded library, looks up the real function there and keeps the pointer; later
// calls go straight through it. Arguments and results pass unchanged, so ffmpeg's own error codes
// and ownership rules still hold for the caller. A library or symbol that can't be found ends the
// process with a message. Handles are not closed, which keeps the stored pointers valid until
// exit.
#define KAVRO_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

// Never returns null: the handle functions below store the result without a check and rely on the
// abort.
void* library(const char* soname)
{
    // RTLD_NOW resolves the library's symbols here, so an unusable installation shows up at load
    // and not in the middle of a later call. RTLD_LOCAL keeps its names out of the lookup of
    // objects loaded afterwards.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", soname, dlerror());
        std::abort();
    }
    return handle;
}

// The static is initialised on the first call only, and C++ makes other threads wait for it, so
// concurrent first uses load the library once.
void* avformat()
{
    // The major comes from the headers compiled against, so the library loaded matches their
    // struct layouts: a major of 5 would ask for "libavformat.so.5".
    static void* const handle = library(KAVRO_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR));
    return handle;
}
// libavformat depends on libavcodec too. The loader keeps one copy of a library per name, so
// contexts and codec pointers can pass between the wrappers of both.
void* avcodec()
{
    static void* const handle = library(KAVRO_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR));
    return handle;
}
// Kept apart so that a test needing only error texts, rescaling or frames doesn't load the codec
// and format libraries.
void* avutil()
{
    static void* const handle = library(KAVRO_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR));
    return handle;
}
void* swresample()
{
    static void* const handle = library(KAVRO_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR));
    return handle;
}

// F is the pointer type to return. Nothing checks it against the symbol found, so it has to come
// from the header's declaration, as KAVRO_REAL takes it.
template <typename F>
F symbol(void* handle, const char* name)
{
    // Searching through the handle covers that library and its dependencies, not this program. A
    // global search could find the wrapper of the same name, which would then call itself.
    void* found = dlsym(handle, name);
    // A function's address is not null, so null can only mean that the library lacks the name.
    if (!found) {
        std::fprintf(stderr, "no %s in ffmpeg: %s\n", name, dlerror());
        std::abort();
    }
    return reinterpret_cast<F>(found);
}

} // namespace

// The real function of NAME in LIBRARY, looked up once.
#define KAVRO_REAL(library, name) \
    static const auto real = symbol<decltype(&::name)>(library(), #name)

extern "C" {

int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options)
{
    // Expands to a static pointer typed by the header's declaration and set from avformat() with
    // the text "avformat_open_input". The library named must be one that provides the function, or
    // the first call aborts.
    KAVRO_REAL(avformat, avformat_open_input);
    return real(ps, url, fmt, options);
}
int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options)
{
    KAVRO_REAL(avformat, avformat_find_stream_info);
    return real(ic, options);
}
// Takes the address of the caller's pointer, so the real function can set that pointer to null
// after freeing.
void avformat_close_input(AVFormatContext** s)
{
    KAVRO_REAL(avformat, avformat_close_input);
    real(s);
}
int av_find_best_stream(AVFormatContext* ic, enum AVMediaType type, int wanted, int related, const AVCodec** decoder, int flags)
{
    KAVRO_REAL(avformat, av_find_best_stream);
    return real(ic, type, wanted, related, decoder, flags);
}
int avformat_seek_file(AVFormatContext* s, int stream, int64_t minTs, int64_t ts, int64_t maxTs, int flags)
{
    KAVRO_REAL(avformat, avformat_seek_file);
    return real(s, stream, minTs, ts, maxTs, flags);
}
int av_seek_frame(AVFormatContext* s, int stream, int64_t timestamp, int flags)
{
    KAVRO_REAL(avformat, av_seek_frame);
    return real(s, stream, timestamp, flags);
}
int av_read_frame(AVFormatContext* s, AVPacket* pkt)
{
    KAVRO_REAL(avformat, av_read_frame);
    return real(s, pkt);
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    KAVRO_REAL(avcodec, avcodec_alloc_context3);
    return real(codec);
}
void avcodec_free_context(AVCodecContext** avctx)
{
    KAVRO_REAL(avcodec, avcodec_free_context);
    real(avctx);
}
int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* par)
{
    KAVRO_REAL(avcodec, avcodec_parameters_to_context);
    return real(codec, par);
}
int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options)
{
    KAVRO_REAL(avcodec, avcodec_open2);
    return real(avctx, codec, options);
}
int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt)
{
    KAVRO_REAL(avcodec, avcodec_send_packet);
    return real(avctx, avpkt);
}
// The "needs more input" and "end of stream" codes are negative results like real errors. They
// come back as they are, and decode loops depend on telling them apart.
int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame)
{
    KAVRO_REAL(avcodec, avcodec_receive_frame);
    return real(avctx, frame);
}
void avcodec_flush_buffers(AVCodecContext* avctx)
{
    KAVRO_REAL(avcodec, avcodec_flush_buffers);
    real(avctx);
}
// Packets belong to libavcodec while frames belong to libavutil, so allocating a packet loads the
// codec library and allocating a frame does not.
AVPacket* av_packet_alloc(void)
{
    KAVRO_REAL(avcodec, av_packet_alloc);
    return real();
}
void av_packet_free(AVPacket** pkt)
{
    KAVRO_REAL(avcodec, av_packet_free);
    real(pkt);
}
void av_packet_unref(AVPacket* pkt)
{
    KAVRO_REAL(avcodec, av_packet_unref);
    real(pkt);
}

int av_strerror(int errnum, char* errbuf, size_t errbuf_size)
{
    KAVRO_REAL(avutil, av_strerror);
    return real(errnum, errbuf, errbuf_size);
}
int64_t av_rescale(int64_t a, int64_t b, int64_t c)
{
    KAVRO_REAL(avutil, av_rescale);
    return real(a, b, c);
}
// Converts between time bases: 90000 in units of 1/90000 becomes 1000 in units of 1/1000.
int64_t av_rescale_q(int64_t a, AVRational bq, AVRational cq)
{
    KAVRO_REAL(avutil, av_rescale_q);
    return real(a, bq, cq);
}
void av_channel_layout_default(AVChannelLayout* layout, int channels)
{
    KAVRO_REAL(avutil, av_channel_layout_default);
    real(layout, channels);
}
void av_channel_layout_uninit(AVChannelLayout* layout)
{
    KAVRO_REAL(avutil, av_channel_layout_uninit);
    real(layout);
}
int av_channel_layout_copy(AVChannelLayout* dst, const AVChannelLayout* src)
{
    KAVRO_REAL(avutil, av_channel_layout_copy);
    return real(dst, src);
}
int av_channel_layout_compare(const AVChannelLayout* a, const AVChannelLayout* b)
{
    KAVRO_REAL(avutil, av_channel_layout_compare);
    return real(a, b);
}
// The limit lives inside libavutil, which the other ffmpeg libraries share, so setting it here
// also bounds their allocations, even when they are loaded later.
void av_max_alloc(size_t max)
{
    KAVRO_REAL(avutil, av_max_alloc);
    real(max);
}
// Process-wide like the allocation limit, and it can be set before any other ffmpeg library is
// loaded.
void av_log_set_level(int level)
{
    KAVRO_REAL(avutil, av_log_set_level);
    real(level);
}
AVFrame* av_frame_alloc(void)
{
    KAVRO_REAL(avutil, av_frame_alloc);
    return real();
}
void av_frame_free(AVFrame** frame)
{
    KAVRO_REAL(avutil, av_frame_free);
    real(frame);
}
void av_frame_unref(AVFrame* frame)
{
    KAVRO_REAL(avutil, av_frame_unref);
    real(frame);
}
AVDictionaryEntry* av_dict_get(const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags)
{
    KAVRO_REAL(avutil, av_dict_get);
    return real(m, key, prev, flags);
}

int swr_alloc_set_opts2(SwrContext** ps, AVChannelLayout* outLayout, enum AVSampleFormat outFormat, int outRate,
                        AVChannelLayout* inLayout, enum AVSampleFormat inFormat, int inRate, int logOffset,
                        void* logContext)
{
    KAVRO_REAL(swresample, swr_alloc_set_opts2);
    return real(ps, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, logContext);
}
int swr_init(SwrContext* s)
{
    KAVRO_REAL(swresample, swr_init);
    return real(s);
}
void swr_free(SwrContext** s)
{
    KAVRO_REAL(swresample, swr_free);
    real(s);
}
// A null input with count 0 drains the samples the resampler still holds, so null must reach the
// real function unchanged.
int swr_convert(SwrContext* s, uint8_t** out, int outCount, const uint8_t** in, int inCount)
{
    KAVRO_REAL(swresample, swr_convert);
    return real(s, out, outCount, in, inCount);
}
int swr_get_out_samples(SwrContext* s, int inSamples)
{
    KAVRO_REAL(swresample, swr_get_out_samples);
    return real(s, inSamples);
}

// The transcode of an import.
const AVCodec* avcodec_find_encoder_by_name(const char* name)
{
    // An encoder missing from the ffmpeg build gives null for the caller to handle, unlike a
    // missing function, which aborts. The result points into the loaded library and stays valid
    // because that is not unloaded.
    KAVRO_REAL(avcodec, avcodec_find_encoder_by_name);
    return real(name);
}
int avcodec_parameters_from_context(AVCodecParameters* par, const AVCodecContext* codec)
{
    KAVRO_REAL(avcodec, avcodec_parameters_from_context);
    return real(par, codec);
}
// A null frame starts the encoder's draining and is passed on like any other.
int avcodec_send_frame(AVCodecContext* avctx, const AVFrame* frame)
{
    KAVRO_REAL(avcodec, avcodec_send_frame);
    return real(avctx, frame);
}
int avcodec_receive_packet(AVCodecContext* avctx, AVPacket* avpkt)
{
    KAVRO_REAL(avcodec, avcodec_receive_packet);
    return real(avctx, avpkt);
}
// Changes the packet in place: a timestamp of 1024 in 1/48000 becomes 21 in 1/1000.
void av_packet_rescale_ts(AVPacket* pkt, AVRational tbSrc, AVRational tbDst)
{
    KAVRO_REAL(avcodec, av_packet_rescale_ts);
    real(pkt, tbSrc, tbDst);
}
int avformat_alloc_output_context2(AVFormatContext** ctx, const AVOutputFormat* oformat, const char* formatName,
                                   const char* filename)
{
    KAVRO_REAL(avformat, avformat_alloc_output_context2);
    return real(ctx, oformat, formatName, filename);
}
AVStream* avformat_new_stream(AVFormatContext* s, const AVCodec* c)
{
    KAVRO_REAL(avformat, avformat_new_stream);
    return real(s, c);
}
int avio_open(AVIOContext** s, const char* url, int flags)
{
    KAVRO_REAL(avformat, avio_open);
    return real(s, url, flags);
}
int avio_closep(AVIOContext** s)
{
    KAVRO_REAL(avformat, avio_closep);
    return real(s);
}
int avformat_write_header(AVFormatContext* s, AVDictionary** options)
{
    KAVRO_REAL(avformat, avformat_write_header);
    return real(s, options);
}
// The real function takes over the packet's reference, so the caller finds the packet blank
// afterwards.
int av_interleaved_write_frame(AVFormatContext* s, AVPacket* pkt)
{
    KAVRO_REAL(avformat, av_interleaved_write_frame);
    return real(s, pkt);
}
int av_write_trailer(AVFormatContext* s)
{
    KAVRO_REAL(avformat, av_write_trailer);
    return real(s);
}
// Frees the context but not a file opened with avio_open, which needs avio_closep first, while the
// context still holds its pointer.
void avformat_free_context(AVFormatContext* s)
{
    KAVRO_REAL(avformat, avformat_free_context);
    real(s);
}
int av_dict_copy(AVDictionary** dst, const AVDictionary* src, int flags)
{
    KAVRO_REAL(avutil, av_dict_copy);
    return real(dst, src, flags);
}
int av_frame_get_buffer(AVFrame* frame, int align)
{
    KAVRO_REAL(avutil, av_frame_get_buffer);
    return real(frame, align);
}

} // extern "C"
