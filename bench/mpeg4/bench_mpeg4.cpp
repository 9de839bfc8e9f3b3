// Pictures per second decoding MPEG-4 Part 2 to packed BGRA: the project's core (decode and
// BT.601 conversion, as the PENTA library does it) beside libavcodec's mpeg4 decoder with one
// thread followed by libswscale to BGRA. Streams are encoded at start-up with libavcodec:
// Simple profile (I/P) and Advanced Simple with two B-VOPs, at 704x576 and 1280x720.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "video/decode/mpeg4/colour.h"
#include "video/decode/mpeg4/mpeg4.h"

namespace {

// Pictures encoded per stream; with gop_size 25 this gives two I-VOPs.
constexpr int kFrames = 50;

struct Stream {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> units;  // access units, decode order (first holds headers)
};

// A moving synthetic scene: gradients, a drifting checkerboard and a panning bright bar.
void FillFrame(AVFrame* f, int n) {
    // Luma: a horizontal gradient moving 2 pixels per picture, inverted on 32-pixel checker cells
    // that drift diagonally, and overwritten by a 40-pixel-wide bar at x = 9n modulo the width.
    for (int y = 0; y < f->height; ++y) {
        for (int x = 0; x < f->width; ++x) {
            int v = (x + 2 * n) * 255 / (f->width + 100);
            if (((x + 3 * n) / 32 + (y + n) / 32) & 1) v = 255 - v;
            if (std::abs(x - (n * 9) % f->width) < 20) v = 235;
            f->data[0][y * f->linesize[0] + x] = uint8_t(v);
        }
    }
    // Chroma planes are half size in both directions, matching YUV420P.
    for (int y = 0; y < f->height / 2; ++y) {
        for (int x = 0; x < f->width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = uint8_t(128 + 40 * std::sin((x + n) * 0.05));
            f->data[2][y * f->linesize[2] + x] = uint8_t(128 + 40 * std::cos((y - n) * 0.04));
        }
    }
}

Stream Encode(int w, int h, bool bframes) {
    Stream s;
    s.width = w;
    s.height = h;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, 25};
    c->framerate = {25, 1};
    c->gop_size = 25;
    c->max_b_frames = bframes ? 2 : 0;
    // AV_CODEC_FLAG_QSCALE with FF_QP2LAMBDA * 4 fixes the quantiser at 4. Each frame's quality
    // field below carries the same value.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 4;
    if (avcodec_open2(c, codec, nullptr) < 0) return s;
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    av_frame_get_buffer(f, 32);
    AVPacket* pkt = av_packet_alloc();
    // Moves every packet the encoder has ready into s.units.
    auto drain = [&]() {
        while (avcodec_receive_packet(c, pkt) == 0) {
            s.units.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    for (int n = 0; n < kFrames; ++n) {
        // The encoder may still hold the previous buffer, so it is made writable before it is
        // refilled.
        av_frame_make_writable(f);
        FillFrame(f, n);
        f->pts = n;
        f->quality = c->global_quality;
        avcodec_send_frame(c, f);
        drain();
    }
    // A null frame flushes the pictures the encoder is still holding for B-VOP reordering.
    avcodec_send_frame(c, nullptr);
    drain();
    // The first packet lacks the layer headers when they sit in extradata.
    if (c->extradata_size && !s.units.empty()) {
        s.units[0].insert(s.units[0].begin(), c->extradata, c->extradata + c->extradata_size);
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return s;
}

const Stream& GetStream(int w, int h, bool bframes) {
    // Keyed as, for example, "704x576b". Each stream is encoded once per process, before the timed
    // loop of the first benchmark that asks for it.
    static std::map<std::string, Stream> cache;
    std::string key = std::to_string(w) + "x" + std::to_string(h) + (bframes ? "b" : "");
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, Encode(w, h, bframes)).first;
    return it->second;
}

void BM_Pavo(benchmark::State& state) {
    const Stream& s = GetStream(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
    namespace m4 = pavo::mpeg4;
    // Three frame buffers and a workspace are allocated once, sized by the decoder for this
    // picture size.
    std::vector<uint8_t> frames[3], work(m4::WorkspaceSize(s.width, s.height));
    uint8_t* p[3];
    for (int i = 0; i < 3; ++i) {
        frames[i].assign(m4::FrameBufferSize(s.width, s.height), 0);
        p[i] = frames[i].data();
    }
    std::vector<uint8_t> bgra(size_t(s.width) * s.height * 4);
    int64_t pictures = 0;
    // Processor features are read once, outside the timed loop.
    const uint32_t cpu = m4::CpuFeatures();
    for (auto _ : state) {
        // A new decoder on every iteration makes each pass start again from the first unit, which
        // holds the headers.
        m4::Decoder dec;
        m4::Init(&dec);
        m4::Bind(&dec, s.width, s.height, p, work.data(), work.size());
        for (const auto& au : s.units) {
            m4::Picture pic;
            size_t used;
            // A unit that does not return kOk is neither converted nor counted.
            if (m4::Decode(&dec, au.data(), au.size(), &pic, &used) != m4::kOk) continue;
            // Repacks the decoded planes and strides into the layout the converter takes.
            m4::YuvPicture y = {{pic.plane[0], pic.plane[1], pic.plane[2]}, {pic.stride[0], pic.stride[1], pic.stride[2]}, pic.width, pic.height};
            m4::ConvertPicture(y, m4::kLayoutBgra, bgra.data(), s.width * 4, cpu);
            ++pictures;
        }
        benchmark::DoNotOptimize(bgra.data());
    }
    // pictures totals all iterations; kIsRate divides it by the elapsed time.
    state.counters["pictures/s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}

void BM_Libavcodec(benchmark::State& state) {
    const Stream& s = GetStream(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
    std::vector<uint8_t> bgra(size_t(s.width) * s.height * 4);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    int64_t pictures = 0;
    for (auto _ : state) {
        // The context and scaler are made and freed inside the timed loop, matching the Pavo
        // side's per-iteration decoder.
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->thread_count = 1;
        avcodec_open2(c, codec, nullptr);
        // Source and destination are the same size, so SWS_POINT does only the format conversion.
        SwsContext* sws = sws_getContext(s.width, s.height, AV_PIX_FMT_YUV420P, s.width, s.height, AV_PIX_FMT_BGRA,
                                         SWS_POINT, nullptr, nullptr, nullptr);
        auto receive = [&]() {
            while (avcodec_receive_frame(c, f) == 0) {
                uint8_t* dst[1] = {bgra.data()};
                int stride[1] = {s.width * 4};
                sws_scale(sws, f->data, f->linesize, 0, s.height, dst, stride);
                ++pictures;
            }
        };
        for (const auto& au : s.units) {
            pkt->data = const_cast<uint8_t*>(au.data());
            pkt->size = int(au.size());
            avcodec_send_packet(c, pkt);
            receive();
        }
        // A null packet flushes the pictures held back by B-VOP reordering.
        avcodec_send_packet(c, nullptr);
        receive();
        sws_freeContext(sws);
        avcodec_free_context(&c);
        benchmark::DoNotOptimize(bgra.data());
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    state.counters["pictures/s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}

void Args(benchmark::internal::Benchmark* b) {
    // Each argument triple is width, height and whether the stream has B-VOPs.
    b->Args({704, 576, 0})->Args({704, 576, 1})->Args({1280, 720, 0})->Args({1280, 720, 1});
    b->ArgNames({"w", "h", "bvops"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Pavo)->Apply(Args);
BENCHMARK(BM_Libavcodec)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
