// ITU-T G.726 clause 4: the encoder and decoder as a chain of the Recommendation's
// functional blocks, in its fixed-point word lengths. Block names (FMULT, ACCUM, MIX, ...)
// are G.726's. Values that G.726 keeps as n-bit two's complement numbers are held here as
// signed integers; where G.726's arithmetic wraps (ADDB, ADDC, the coefficient updates), the
// result is cut to 16 bits the same way.
#include "g726.h"

#include "g711.h"

namespace {

// Per-rate tables of G.726, indexed by the whole code word I.
struct RateTables {
    int bits;
    const int16_t* dqln;   // RECONST: log of the quantised difference, 12-bit (units 2^-7)
    const int16_t* wi;     // FUNCTW: W(I), 12-bit (units 2^-4)
    const int16_t* fi;     // FUNCTF: F(I), 3-bit
    const int16_t* qtab;   // QUAN: decision levels of the magnitude, ascending
    int nq;                // number of decision levels
};

constexpr int16_t kDqln16[4] = {116, 365, 365, 116};
constexpr int16_t kWi16[4] = {-22, 439, 439, -22};
constexpr int16_t kFi16[4] = {0, 7, 7, 0};
constexpr int16_t kQ16[1] = {261};

constexpr int16_t kDqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int16_t kWi24[8] = {-4, 30, 137, 582, 582, 137, 30, -4};
constexpr int16_t kFi24[8] = {0, 1, 2, 7, 7, 2, 1, 0};
constexpr int16_t kQ24[3] = {8, 218, 331};

constexpr int16_t kDqln32[16] = {-2048, 4, 135, 213, 273, 323, 373, 425,
                                 425, 373, 323, 273, 213, 135, 4, -2048};
constexpr int16_t kWi32[16] = {-12, 18, 41, 64, 112, 198, 355, 1122,
                               1122, 355, 198, 112, 64, 41, 18, -12};
constexpr int16_t kFi32[16] = {0, 0, 0, 1, 1, 1, 3, 7, 7, 3, 1, 1, 1, 0, 0, 0};
constexpr int16_t kQ32[7] = {-124, 80, 178, 246, 300, 349, 400};

constexpr int16_t kDqln40[32] = {-2048, -66, 28, 104, 169, 224, 274, 318,
                                 358, 395, 429, 459, 488, 514, 539, 566,
                                 566, 539, 514, 488, 459, 429, 395, 358,
                                 318, 274, 224, 169, 104, 28, -66, -2048};
constexpr int16_t kWi40[32] = {14, 14, 24, 39, 40, 41, 58, 100,
                               141, 179, 219, 280, 358, 440, 529, 696,
                               696, 529, 440, 358, 280, 219, 179, 141,
                               100, 58, 41, 40, 39, 24, 14, 14};
constexpr int16_t kFi40[32] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6,
                               6, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr int16_t kQ40[15] = {-122, -16, 68, 139, 198, 250, 298, 339,
                              378, 413, 445, 475, 502, 528, 553};

constexpr RateTables kRates[4] = {
    {2, kDqln16, kWi16, kFi16, kQ16, 1},
    {3, kDqln24, kWi24, kFi24, kQ24, 3},
    {4, kDqln32, kWi32, kFi32, kQ32, 7},
    {5, kDqln40, kWi40, kFi40, kQ40, 15},
};

inline int Wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Number of significant bits of a non-negative value (0 for 0).
inline int BitLength(int v) { return v ? 32 - __builtin_clz(static_cast<unsigned>(v)) : 0; }

// FLOATA / FLOATB: sign and magnitude to the 11-bit floating form (sign, 4-bit exponent,
// 6-bit mantissa with its leading one).
inline int ToFloat(int sign, int mag)
{
    const int exp = BitLength(mag);
    const int mant = mag ? (mag << 6) >> exp : 32;
    return (sign << 10) + (exp << 6) + mant;
}

// FMULT: a 16-bit predictor coefficient times a value in floating form, 16-bit result.
inline int Fmult(int an, int srn)
{
    const unsigned u = static_cast<uint16_t>(an);
    const int ans = u >> 15;
    const int anmag = ans ? (16384 - static_cast<int>(u >> 2)) & 8191 : static_cast<int>(u >> 2);
    const int anexp = BitLength(anmag);
    const int anmant = anmag ? (anmag << 6) >> anexp : 32;
    const int wexp = ((srn >> 6) & 15) + anexp;
    const int wmant = ((srn & 63) * anmant + 48) >> 4;
    const int wmag = wexp <= 26 ? (wmant << 7) >> (26 - wexp)
                                : ((wmant << 7) << (wexp - 26)) & 32767;
    return ((srn >> 10) ^ ans) ? -wmag : wmag;
}

// What every sample computes before its code word is known.
struct Prelude {
    int sez;   // partial signal estimate (zero predictor), 15-bit
    int se;    // signal estimate, 15-bit
    int y;     // quantiser scale factor, 13-bit
};

inline Prelude Predict(const G726State* s)
{
    // FMULT, ACCUM
    int sezi = 0;
    for (int i = 0; i < 6; ++i)
        sezi += Fmult(s->b[i], s->dq[i]);
    sezi = Wrap16(sezi);
    const int sei = Wrap16(sezi + Fmult(s->a[1], s->sr[1]) + Fmult(s->a[0], s->sr[0]));
    // LIMA, MIX
    const int al = s->ap >= 256 ? 64 : s->ap >> 2;
    const int ylp = s->yl >> 6;
    const int dif = s->yu - ylp;
    const int prodm = ((dif < 0 ? -dif : dif) * al) >> 6;
    Prelude p;
    p.sez = sezi >> 1;
    p.se = sei >> 1;
    p.y = ylp + (dif < 0 ? -prodm : prodm);
    return p;
}

// LOG, SUBTB, QUAN: a difference signal (16-bit) to a code word of the rate.
inline int Quantize(const RateTables& t, int d, int y)
{
    const int dqm = d < 0 ? -d : d;
    const int exp = dqm ? BitLength(dqm) - 1 : 0;
    const int dl = (exp << 7) + (((dqm << 7) >> exp) & 127);
    const int dln = dl - (y >> 2);
    int mag = 0;
    while (mag < t.nq && dln >= t.qtab[mag])
        ++mag;
    const int top = (1 << t.bits) - 1;
    if (d < 0)
        return top - mag;
    // At 24, 32 and 40 kbit/s the all-zero code word is not sent: a positive difference in
    // the lowest interval goes out as the negative one, which decodes the same.
    if (mag == 0 && t.bits != 2)
        return top;
    return mag;
}

// Code word order from most negative to most positive (the biased magnitude of SYNC).
inline int Biased(const RateTables& t, int code) { return code ^ (1 << (t.bits - 1)); }

// COMPRESS: the 16-bit reconstructed signal to a log-PCM byte. The magnitude is taken in
// 15 bits, so -32768 counts as a negative zero.
inline int Compress(int sr, int coding)
{
    const int is = sr < 0;
    const int im = is ? (65536 - (sr & 0xFFFF)) & 32767 : sr;
    if (coding == G726_CODING_ULAW) {
        // 14-bit magnitude against the mu-law decision levels.
        int mag = im + 33;
        if (mag > 0x1FFF)
            mag = 0x1FFF;
        const int seg = BitLength(mag) - 6;
        const int code = (seg << 4) | ((mag >> (seg + 1)) & 15);
        return (is ? 0x7F : 0xFF) ^ code;
    }
    // A-law: the 13-bit two's complement value (sr / 2 rounded down), negative values taken
    // in one's complement by the A-law decision levels; the negative zero of -32768 is the
    // smallest negative value.
    int x = is && im == 0 ? -1 : sr >> 1;
    x = x < -4096 ? -4096 : x > 4095 ? 4095 : x;
    return pavo_g711_linear_to_alaw(static_cast<int16_t>(x * 8));
}

// EXPAND: a log-PCM byte to G.726's 14-bit linear value.
inline int Expand(int code, int coding)
{
    const int v = coding == G726_CODING_ULAW ? pavo_g711_ulaw_to_linear(static_cast<uint8_t>(code))
                                             : pavo_g711_alaw_to_linear(static_cast<uint8_t>(code));
    return v >> 2;
}

// SYNC: re-quantises the log-PCM output and moves it one level when it would not give the
// transmitted code word again, so that tandem ADPCM - PCM - ADPCM links stay transparent.
inline int SyncAdjust(const RateTables& t, int sp, int code, int se, int y, int coding)
{
    const int id = Quantize(t, Expand(sp, coding) - se, y);
    if (id == code)
        return sp;
    const bool lower = Biased(t, id) > Biased(t, code);
    if (coding == G726_CODING_ULAW) {
        if (sp & 0x80) {   // positive, 0xFF = +0 ... 0x80 = largest
            if (lower)
                return sp == 0xFF ? 0x7E : sp + 1;
            return sp == 0x80 ? 0x80 : sp - 1;
        }
        if (lower)         // negative, 0x7F = -0 ... 0x00 = largest
            return sp == 0x00 ? 0x00 : sp - 1;
        return sp == 0x7F ? 0xFE : sp + 1;
    }
    const int v = sp ^ 0x55;   // sign and magnitude
    if (v & 0x80) {
        if (lower)
            return v == 0x80 ? 0x55 : ((v - 1) ^ 0x55);
        return v == 0xFF ? sp : ((v + 1) ^ 0x55);
    }
    if (lower)
        return v == 0x7F ? sp : ((v + 1) ^ 0x55);
    return v == 0x00 ? 0xD5 : ((v - 1) ^ 0x55);
}

// RECONST, ADDA, ANTILOG, ADDB, ADDC and the whole state update (FUNCTW to TRIGB) for one
// code word. Returns the 16-bit reconstructed signal sr.
inline int Update(G726State* s, const RateTables& t, const Prelude& p, int code)
{
    // RECONST, ADDA, ANTILOG
    const int dqs = code >> (t.bits - 1);
    const int dql = (t.dqln[code] + (p.y >> 2)) & 4095;
    int dqmag = 0;
    if (!(dql >> 11)) {
        // dex stays below 15 for every state the Recommendation's word lengths allow to arise;
        // a state set from outside may reach 15, which continues the scale.
        const int dex = (dql >> 7) & 15;
        const int dqt = 128 + (dql & 127);
        dqmag = dex < 15 ? (dqt << 7) >> (14 - dex) : dqt << 8;
    }
    const int dq = dqs ? -dqmag : dqmag;

    // ADDB, ADDC: 16-bit sums that wrap.
    const int sr = Wrap16(dq + p.se);
    const int dqsez = Wrap16(dq + p.sez);
    const int pk0 = dqsez < 0;
    const int sigpk = dqsez == 0;

    // TRANS: transition detector, from the previous yl and td.
    int tr = 0;
    if (s->td) {
        const int ylint = s->yl >> 15;
        const int ylfrac = (s->yl >> 10) & 31;
        const int thr2 = ylint > 9 ? 31 << 10 : (32 + ylfrac) << ylint;
        const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
        tr = dqmag > dqthr;
    }

    // FUNCTW, FILTD, LIMB: fast scale factor; FILTE: slow scale factor.
    const int yut = p.y + (((t.wi[code] * 32) - p.y) >> 5);
    const int yup = yut < 544 ? 544 : yut > 5120 ? 5120 : yut;
    const int32_t ylp = s->yl + yup + ((-s->yl) >> 6);

    // FUNCTF, FILTA, FILTB: short- and long-term averages of F[I].
    const int fi = t.fi[code];
    const int dmsp = s->dms + (((fi << 9) - s->dms) >> 5);
    const int dmlp = s->dml + (((fi << 11) - s->dml) >> 7);

    // UPA2, LIMC: second pole coefficient.
    const int pks1 = pk0 ^ s->pk[0];
    const int pks2 = pk0 ^ s->pk[1];
    const int a1 = s->a[0];
    const int a2 = s->a[1];
    int uga2 = 0;
    if (!sigpk) {
        const int fa1 = 4 * (a1 > 8191 ? 8191 : a1 < -8191 ? -8191 : a1);
        const int uga2b = (pks2 ? -16384 : 16384) + (pks1 ? fa1 : -fa1);
        uga2 = uga2b >> 7;
    }
    int a2p = Wrap16(a2 + uga2 - (a2 >> 7));
    a2p = a2p < -12288 ? -12288 : a2p > 12288 ? 12288 : a2p;

    // UPA1, LIMD: first pole coefficient, limited by the new a2.
    const int uga1 = sigpk ? 0 : (pks1 ? -192 : 192);
    int a1p = Wrap16(a1 + uga1 - (a1 >> 8));
    const int a1ul = 15360 - a2p;
    a1p = a1p < -a1ul ? -a1ul : a1p > a1ul ? a1ul : a1p;

    // XOR, UPB: zero predictor coefficients (leak 2^-8, 2^-9 at 40 kbit/s).
    const int leak = t.bits == 5 ? 9 : 8;
    for (int i = 0; i < 6; ++i) {
        const int bn = s->b[i];
        int ugb = 0;
        if (dqmag)
            ugb = (dqs ^ (s->dq[i] >> 10)) ? -128 : 128;
        s->b[i] = static_cast<int16_t>(Wrap16(bn + ugb - (bn >> leak)));
    }

    // TONE, SUBTC, FILTC: tone detector and speed control.
    const int tdp = a2p < -11776;
    const int difm = (dmsp << 2) - dmlp;
    const int ax = (p.y >= 1536 && (difm < 0 ? -difm : difm) < (dmlp >> 3) && !tdp) ? 0 : 1;
    const int app = s->ap + (((ax << 9) - s->ap) >> 4);

    // TRIGB: a transition resets the predictor and forces fast adaptation.
    if (tr) {
        a1p = 0;
        a2p = 0;
        for (int i = 0; i < 6; ++i)
            s->b[i] = 0;
    }
    s->a[0] = static_cast<int16_t>(a1p);
    s->a[1] = static_cast<int16_t>(a2p);
    s->td = static_cast<int16_t>(tr ? 0 : tdp);
    s->ap = static_cast<int16_t>(tr ? 256 : app);
    s->yu = static_cast<int16_t>(yup);
    s->yl = ylp;
    s->dms = static_cast<int16_t>(dmsp);
    s->dml = static_cast<int16_t>(dmlp);

    // FLOATA, FLOATB and the delay lines.
    for (int i = 5; i > 0; --i)
        s->dq[i] = s->dq[i - 1];
    s->dq[0] = static_cast<int16_t>(ToFloat(dqs, dqmag) & 0x7FF);
    s->sr[1] = s->sr[0];
    s->sr[0] = static_cast<int16_t>(sr < 0 ? ToFloat(1, (-sr) & 32767) : ToFloat(0, sr));
    s->pk[1] = s->pk[0];
    s->pk[0] = static_cast<int16_t>(pk0);
    return sr;
}

// Holds every variable to its G.726 word length (yl 19 bits, yu 13, dms 12, dml 14, ap 10,
// the floating forms 11, pk and td 1), as the Recommendation's registers would. A state that
// only this code has updated is unchanged; one written by a caller cannot drive the arithmetic
// outside its ranges.
inline void Normalize(G726State* s)
{
    s->yl &= 0x7FFFF;
    s->yu &= 0x1FFF;
    s->dms &= 0xFFF;
    s->dml &= 0x3FFF;
    s->ap &= 0x3FF;
    for (int i = 0; i < 6; ++i)
        s->dq[i] &= 0x7FF;
    for (int i = 0; i < 2; ++i) {
        s->sr[i] &= 0x7FF;
        s->pk[i] &= 1;
    }
    s->td &= 1;
}

inline int LinearOut(int sr)
{
    // G.726 Annex A: 14-bit linear output.
    return (sr < -8192 ? -8192 : sr > 8191 ? 8191 : sr) * 4;
}

template <int BITS>
inline int DecodeOne(G726State* s, int code)
{
    const RateTables& t = kRates[BITS - 2];
    const Prelude p = Predict(s);
    return LinearOut(Update(s, t, p, code & ((1 << BITS) - 1)));
}

template <int BITS>
void DecodeRun(G726State* s, const uint8_t* codes, int16_t* out, int count)
{
    Normalize(s);
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(DecodeOne<BITS>(s, codes[i]));
}

}  // namespace

extern "C" void pavo_g726_init_state(G726State* s)
{
    *s = G726State{};
    s->yl = 34816;
    s->yu = 544;
    for (int i = 0; i < 6; ++i)
        s->dq[i] = 32;
    s->sr[0] = s->sr[1] = 32;
}

extern "C" int pavo_g726_decode(G726State* s, int bits, int code, int coding)
{
    if (bits < 2 || bits > 5)
        return -1;
    if (coding != G726_CODING_ULAW && coding != G726_CODING_ALAW && coding != G726_CODING_LINEAR)
        return -1;
    const RateTables& t = kRates[bits - 2];
    code &= (1 << bits) - 1;
    Normalize(s);
    const Prelude p = Predict(s);
    const int sr = Update(s, t, p, code);
    if (coding == G726_CODING_LINEAR)
        return LinearOut(sr);
    return SyncAdjust(t, Compress(sr, coding), code, p.se, p.y, coding);
}

extern "C" int pavo_g726_16_decoder(int code, int coding, G726State* s) { return pavo_g726_decode(s, 2, code, coding); }
extern "C" int pavo_g726_24_decoder(int code, int coding, G726State* s) { return pavo_g726_decode(s, 3, code, coding); }
extern "C" int pavo_g726_32_decoder(int code, int coding, G726State* s) { return pavo_g726_decode(s, 4, code, coding); }
extern "C" int pavo_g726_40_decoder(int code, int coding, G726State* s) { return pavo_g726_decode(s, 5, code, coding); }

extern "C" int pavo_g726_encode(G726State* s, int bits, int sample, int coding)
{
    if (bits < 2 || bits > 5)
        return -1;
    int sl;
    switch (coding) {
    case G726_CODING_ULAW:
    case G726_CODING_ALAW:
        sl = Expand(sample & 0xFF, coding);
        break;
    case G726_CODING_LINEAR:
        sl = static_cast<int16_t>(sample) >> 2;
        break;
    default:
        return -1;
    }
    const RateTables& t = kRates[bits - 2];
    Normalize(s);
    const Prelude p = Predict(s);
    const int code = Quantize(t, sl - p.se, p.y);   // SUBTA, LOG, SUBTB, QUAN
    Update(s, t, p, code);
    return code;
}

extern "C" void pavo_g726_decode_linear(G726State* s, int bits, const uint8_t* codes,
                                   int16_t* samples, int count)
{
    switch (bits) {
    case 2: DecodeRun<2>(s, codes, samples, count); break;
    case 3: DecodeRun<3>(s, codes, samples, count); break;
    case 4: DecodeRun<4>(s, codes, samples, count); break;
    case 5: DecodeRun<5>(s, codes, samples, count); break;
    default: break;
    }
}

extern "C" void pavo_g726_encode_linear(G726State* s, int bits, const int16_t* samples,
                                   uint8_t* codes, int count)
{
    for (int i = 0; i < count; ++i)
        codes[i] = static_cast<uint8_t>(pavo_g726_encode(s, bits, samples[i], G726_CODING_LINEAR));
}
