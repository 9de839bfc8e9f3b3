// Samples per second of the audio decoders beside the reference libraries, on the speech data
// of tests/data/audio: G.726 at each rate and G.711 mu-law against spandsp, IMA ADPCM WAV
// blocks against libavcodec's adpcm_ima_wav. Each pair decodes the same input to 16-bit PCM.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <spandsp.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "audio/decode/codecs/bitpack.h"
#include "audio/decode/codecs/g711.h"
#include "audio/decode/codecs/g726.h"
#include "audio/decode/codecs/ima_adpcm.h"

namespace {

// Reads the whole file under PAVO_SOURCE_DIR/tests/data/audio. If the file cannot be opened, the
// vector comes back empty and each benchmark then times zero items.
std::vector<uint8_t> Load(const char* name)
{
    std::vector<uint8_t> v;
    FILE* f = fopen((std::string(PAVO_SOURCE_DIR) + "/tests/data/audio/" + name).c_str(), "rb");
    if (!f)
        return v;
    // Reads in 64 KiB chunks until fread returns 0, at end of file or on an error.
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

// Unpacked code words (one per byte) of the committed G.726 stream at a rate.
std::vector<uint8_t> Codes(int rate)
{
    // rate is in kbit/s, and each code has rate / 8 bits: 16 gives 2 and 40 gives 5.
    const std::vector<uint8_t> packed = Load(("speech_g726_" + std::to_string(rate) + ".g726").c_str());
    // For example, 100 bytes at rate 24 give 800 / 3 = 266 codes. Any bits left over at the end
    // are dropped.
    std::vector<uint8_t> codes(packed.size() * 8 / (rate / 8));
    // This stream is unpacked most significant bits first.
    pavo_adpcm_unpack_msb(rate / 8, packed.data(), static_cast<int>(packed.size()), codes.data(),
                          static_cast<int>(codes.size()));
    return codes;
}

void G726_Pavo(benchmark::State& st)
{
    const int rate = static_cast<int>(st.range(0));
    const std::vector<uint8_t> codes = Codes(rate);
    std::vector<int16_t> out(codes.size());
    for (auto _ : st) {
        // A fresh state on every iteration makes each pass decode from the same starting point, as
        // the spandsp side does.
        G726State s;
        pavo_g726_init_state(&s);
        pavo_g726_decode_linear(&s, rate / 8, codes.data(), out.data(), static_cast<int>(codes.size()));
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(codes.size()));
}

void G726_Spandsp(benchmark::State& st)
{
    const int rate = static_cast<int>(st.range(0));
    const std::vector<uint8_t> codes = Codes(rate);
    std::vector<int16_t> out(codes.size());
    for (auto _ : st) {
        // The rate is given in bit/s. G726_PACKING_NONE takes one code per byte, the same input
        // the Pavo side decodes. Creating and freeing the state stays inside the timed loop on
        // both sides.
        g726_state_t* s = g726_init(nullptr, rate * 1000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        g726_decode(s, out.data(), codes.data(), static_cast<int>(codes.size()));
        g726_free(s);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(codes.size()));
}

void G711U_Pavo(benchmark::State& st)
{
    const std::vector<uint8_t> codes = Load("speech.ulaw");
    std::vector<int16_t> out(codes.size());
    for (auto _ : st) {
        pavo_g711_ulaw_expand(codes.data(), out.data(), static_cast<int>(codes.size()));
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(codes.size()));
}

void G711U_Spandsp(benchmark::State& st)
{
    const std::vector<uint8_t> codes = Load("speech.ulaw");
    std::vector<int16_t> out(codes.size());
    // Created once, outside the timed loop, as the Pavo side needs no state.
    g711_state_t* s = g711_init(nullptr, G711_ULAW);
    for (auto _ : st) {
        g711_decode(s, out.data(), codes.data(), static_cast<int>(codes.size()));
        benchmark::DoNotOptimize(out.data());
    }
    g711_free(s);
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(codes.size()));
}

void Ima_Pavo(benchmark::State& st)
{
    const std::vector<uint8_t> data = Load("speech_ima.bin");
    // Each 256-byte mono block gives 505 samples: one from the 4-byte header and two from each of
    // the other 252 bytes. A trailing partial block is ignored.
    const size_t blocks = data.size() / 256;
    std::vector<int16_t> out(blocks * 505);
    for (auto _ : st) {
        for (size_t b = 0; b < blocks; ++b)
            pavo_ima_adpcm_decode_block(data.data() + 256 * b, 256, 1, out.data() + 505 * b);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(out.size()));
}

void Ima_Ffmpeg(benchmark::State& st)
{
    const std::vector<uint8_t> data = Load("speech_ima.bin");
    const size_t blocks = data.size() / 256;
    // Set to match the Pavo side: mono, 256-byte blocks, 4 bits per sample.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_WAV);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->block_align = 256;
    ctx->bits_per_coded_sample = 4;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        st.SkipWithError("adpcm_ima_wav not available");
        return;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // libavcodec requires AV_INPUT_BUFFER_PADDING_SIZE spare bytes after the input, so the data is
    // copied once into a larger buffer.
    std::vector<uint8_t> padded(data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    std::copy(data.begin(), data.end(), padded.begin());
    int64_t samples = 0;
    for (auto _ : st) {
        for (size_t b = 0; b < blocks; ++b) {
            // Packets point straight into the padded buffer, so nothing is copied inside the timed
            // loop.
            pkt->data = padded.data() + 256 * b;
            pkt->size = 256;
            avcodec_send_packet(ctx, pkt);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // Counts the samples libavcodec actually returns instead of assuming 505 per
                // block.
                samples += frame->nb_samples;
                benchmark::DoNotOptimize(frame->data[0]);
            }
        }
    }
    // samples already totals every iteration, so it is not multiplied by iterations().
    st.SetItemsProcessed(samples);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
}

}  // namespace

// Arguments are rates in kbit/s.
BENCHMARK(G726_Pavo)->Arg(16)->Arg(24)->Arg(32)->Arg(40);
BENCHMARK(G726_Spandsp)->Arg(16)->Arg(24)->Arg(32)->Arg(40);
BENCHMARK(G711U_Pavo);
BENCHMARK(G711U_Spandsp);
BENCHMARK(Ima_Pavo);
BENCHMARK(Ima_Ffmpeg);

BENCHMARK_MAIN();
