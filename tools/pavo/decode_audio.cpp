// pavo decode-audio --codec NAME [--bitrate K] [--frame-bytes N] IN -o OUT.wav
//
// Cuts IN into payloads of N bytes (the voice-library codes DVI4_HISILICON and
// G711U_HISILICON: one frame per payload, by the frame headers), decodes each through
// CAudioDecoder as a media object would (DecodeG726 for G726_MULTI at K kbit/s, Decode for
// every other code) and writes the PCM as a 16-bit mono WAV at the codec's rate. A payload
// that yields a length without samples (the renderer's silence) is written as silence.
#include "command.h"

#include "audio/decode/audio_decoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Decodes a raw audio file payload by payload through CAudioDecoder and saves the result as a
// 16-bit mono WAV. Run parses the options, picks the codec from kCodes by case-insensitive name,
// and checks that --bitrate and --frame-bytes fit that codec. It then reads the whole input and
// cuts it into payloads: a fixed size, or each frame's own header for the two voice-library codes.
// Each decoded buffer is appended to one PCM vector, which WriteWav writes behind a RIFF header.
// kCodes is both the list Usage prints and the only set of names --codec accepts.
const uint32_t kCodes[] = {
    PAVO_AUDIO_DVI4_HDR32, PAVO_AUDIO_G726_32K, PAVO_AUDIO_G711U, PAVO_AUDIO_DVI4_HDR64,
    PAVO_AUDIO_DVI4_BLOCK, PAVO_AUDIO_G723_WIDE, PAVO_AUDIO_G723_KESSRA, PAVO_AUDIO_PCM_QUILL,
    PAVO_AUDIO_DVI4_HDR64_ALT, PAVO_AUDIO_DVI4_HISILICON, PAVO_AUDIO_G711U_HISILICON,
    PAVO_AUDIO_G726_MULTI, PAVO_AUDIO_G711U_EX};

// fmt takes its single %s from arg. Exit status 1 marks I/O failures; Usage returns 2 for bad
// arguments.
int Fail(const char* fmt, const char* arg = "")
{
    std::fprintf(stderr, "pavo decode-audio: ");
    std::fprintf(stderr, fmt, arg);
    std::fprintf(stderr, "\n");
    return 1;
}

// Lists every code in kCodes by AudioCodecName, so the names shown are exactly the names the
// lookup in Run accepts.
int Usage(const char* why)
{
    std::fprintf(stderr, "pavo decode-audio: %s\n", why);
    std::fprintf(stderr, "usage: pavo decode-audio --codec NAME [--bitrate K] [--frame-bytes N] IN "
                         "-o OUT.wav\ncodecs:");
    for (uint32_t c : kCodes)
        std::fprintf(stderr, " %s", AudioCodecName(c));
    std::fprintf(stderr, "\n");
    return 2;
}

// Payload size of 20 ms or of one natural unit of the code, when --frame-bytes is not given.
int DefaultFrameBytes(uint32_t codec, int bitrate)
{
    switch (codec) {
    case PAVO_AUDIO_DVI4_HDR32: return 32 + 80;
    case PAVO_AUDIO_DVI4_HDR64:
    case PAVO_AUDIO_DVI4_HDR64_ALT: return 64 + 80;
    case PAVO_AUDIO_DVI4_BLOCK: return 256;
    case PAVO_AUDIO_G723_WIDE:
    case PAVO_AUDIO_G723_KESSRA: return 60;
    case PAVO_AUDIO_PCM_QUILL: return 640;
    case PAVO_AUDIO_G726_32K: return 80;
    // At 32 kbit/s this is 32 * 100 / 8 = 400 bytes; at 16 kbit/s it is 200.
    case PAVO_AUDIO_G726_MULTI: return bitrate * 100 / 8;   // 100 ms
    // Voice-library codes also land here, but the payload loop in Run ignores frame_bytes for
    // them.
    default: return 160;
    }
}

// Accepts only a whole base-10 number within 32-bit int range: "40" passes, while "40k" and ""
// fail.
bool ParseInt(const char* s, int* v)
{
    char* end = nullptr;
    const long x = std::strtol(s, &end, 10);
    if (!*s || *end || x < -0x7FFFFFFFL || x > 0x7FFFFFFFL)
        return false;
    *v = static_cast<int>(x);
    return true;
}

void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// The header is 44 bytes. The RIFF size is 36 plus the data, because it counts everything after
// its own 8 bytes. The byte rate is rate * 2 with 2-byte frames, so 8000 Hz gives 16000.
bool WriteWav(const char* path, const std::vector<uint8_t>& pcm, int rate)
{
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    Put32(h, static_cast<uint32_t>(36 + pcm.size()));
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(h, 16);
    Put16(h, 1);                               // PCM
    Put16(h, 1);                               // mono
    Put32(h, static_cast<uint32_t>(rate));
    Put32(h, static_cast<uint32_t>(rate * 2));
    Put16(h, 2);
    Put16(h, 16);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    Put32(h, static_cast<uint32_t>(pcm.size()));
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
    if (ok && !pcm.empty())
        ok = std::fwrite(pcm.data(), 1, pcm.size(), f) == pcm.size();
    // fclose is checked as well, because buffered data can fail to reach the file when it is
    // flushed on close.
    return std::fclose(f) == 0 && ok;
}

int Run(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    const char* name = nullptr;
    int bitrate = 0;
    int frame_bytes = 0;
    bool have_frame_bytes = false;
    // An option needs a following argument; without one it falls to the unknown-option branch. A
    // bare "-" is taken as a file name.
    for (int i = 1; i < argc; i++) {
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(argv[i], "-o") && has_value) {
            out = argv[++i];
        } else if (!std::strcmp(argv[i], "--codec") && has_value) {
            name = argv[++i];
        } else if (!std::strcmp(argv[i], "--bitrate") && has_value) {
            if (!ParseInt(argv[++i], &bitrate))
                return Usage("--bitrate takes a number of kbit/s (16, 24, 32 or 40)");
        } else if (!std::strcmp(argv[i], "--frame-bytes") && has_value) {
            if (!ParseInt(argv[++i], &frame_bytes) || frame_bytes <= 0)
                return Usage("--frame-bytes takes a positive number of bytes");
            have_frame_bytes = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "pavo decode-audio: unknown or incomplete option '%s'\n", argv[i]);
            return Usage("see the usage below");
        } else if (!in) {
            in = argv[i];
        } else {
            return Usage("more than one input file");
        }
    }
    if (!name)
        return Usage("--codec is required");
    if (!in)
        return Usage("no input file");
    if (!out)
        return Usage("no output file (-o OUT.wav)");

    uint32_t codec = 0;
    for (uint32_t c : kCodes)
        if (!strcasecmp(AudioCodecName(c), name))
            codec = c;
    if (!codec)
        return Usage("unknown codec name");
    const bool voice = codec == PAVO_AUDIO_DVI4_HISILICON || codec == PAVO_AUDIO_G711U_HISILICON;
    // G726_MULTI needs one of four rates. Every other code needs bitrate left at 0.
    if (codec == PAVO_AUDIO_G726_MULTI) {
        if (bitrate != 16 && bitrate != 24 && bitrate != 32 && bitrate != 40)
            return Usage("G726_MULTI needs --bitrate 16, 24, 32 or 40");
    } else if (bitrate) {
        return Usage("--bitrate applies to G726_MULTI only");
    }
    if (voice && have_frame_bytes)
        return Usage("the voice-library codes are cut by their frame headers, not --frame-bytes");
    if (!have_frame_bytes)
        frame_bytes = DefaultFrameBytes(codec, bitrate);

    std::vector<uint8_t> data;
    {
        FILE* f = std::fopen(in, "rb");
        if (!f)
            return Fail("cannot open '%s'", in);
        uint8_t buf[65536];
        size_t n;
        // Reads in 64 KiB chunks. ferror then tells a read error apart from the normal end of
        // file.
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        const bool bad = std::ferror(f);
        std::fclose(f);
        if (bad)
            return Fail("cannot read '%s'", in);
    }

    CAudioDecoder* decoder = new CAudioDecoder;
    std::vector<uint8_t> pcm;
    size_t pos = 0;
    int payloads = 0;
    // n is always at least 1 and at most what remains, so pos advances on every pass and the loop
    // ends. A short last payload is decoded as it is.
    while (pos < data.size()) {
        size_t n = static_cast<size_t>(frame_bytes);
        // For example, a byte of 80 at pos+2 gives n = 4 + 160 = 164. With fewer than 4 bytes
        // left, the remainder becomes one payload.
        if (voice) {
            // One frame: a 4-byte header, then 2w bytes, w in the low 8 bits of the second word.
            n = pos + 4 <= data.size() ? 4 + 2 * static_cast<size_t>(data[pos + 2]) : data.size() - pos;
        }
        if (n > data.size() - pos)
            n = data.size() - pos;
        uint8_t* p = nullptr;
        int len = 0;
        if (codec == PAVO_AUDIO_G726_MULTI)
            decoder->DecodeG726(codec, bitrate, data.data() + pos, static_cast<int>(n), &p, &len);
        else
            decoder->Decode(codec, data.data() + pos, static_cast<int>(n), &p, &len);
        // A positive length with a null buffer becomes that many zero bytes. A zero or negative
        // length adds nothing.
        if (len > 0) {
            if (p)
                pcm.insert(pcm.end(), p, p + len);
            else
                pcm.insert(pcm.end(), static_cast<size_t>(len), 0);
        }
        // Called after every payload, whether or not a buffer came back, before the next decode.
        decoder->ReleaseBuffer(&p);
        pos += n;
        ++payloads;
    }
    delete decoder;

    if (pcm.size() & 1)
        pcm.pop_back();   // PCM_Quill with an odd payload: no half sample in a WAV
    // G726_MULTI is written at 8000 Hz whatever AudioCodecSampleRate returns for it.
    int rate = AudioCodecSampleRate(codec);
    if (codec == PAVO_AUDIO_G726_MULTI)
        rate = 8000;
    if (!WriteWav(out, pcm, rate))
        return Fail("cannot write '%s'", out);
    std::printf("%s: %d payloads, %zu samples at %d Hz\n", AudioCodecName(codec), payloads,
                pcm.size() / 2, rate);
    return 0;
}

}  // namespace

// main calls Run with the arguments starting at the command name, so argv[0] is that name and
// parsing starts at argv[1].
PAVO_COMMAND(decode_audio, "decode-audio",
             "decode-audio --codec NAME [--bitrate K] [--frame-bytes N] IN -o OUT.wav", Run);
