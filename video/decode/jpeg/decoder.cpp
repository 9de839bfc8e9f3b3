// The decoder proper: markers (T.81 B.2), Huffman tables (C, F.2.2.3), the entropy-coded
// segments with restart intervals (F.2.2, B.2.5), and the output of each MCU row through the
// inner routines of dsp.h.
//
// Pictures are decoded one MCU row at a time into a small sample buffer per component, except
// frames split into several scans (one component per scan), which keep whole component planes
// until the last scan.
#include "jpeg.h"
#include "dsp.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

namespace pavo_jpeg {

namespace {

// Position of the k-th zig-zag coefficient (T.81 figure A.6) in the inner routines' coefficient
// layout (row-major, columns placed by kCoefPos).
#define PAVO_ZZ(r, c) ((r) * 8 + kCoefPos[c])
const uint8_t kZigzag[64] = {
    PAVO_ZZ(0, 0), PAVO_ZZ(0, 1), PAVO_ZZ(1, 0), PAVO_ZZ(2, 0), PAVO_ZZ(1, 1), PAVO_ZZ(0, 2), PAVO_ZZ(0, 3), PAVO_ZZ(1, 2),
    PAVO_ZZ(2, 1), PAVO_ZZ(3, 0), PAVO_ZZ(4, 0), PAVO_ZZ(3, 1), PAVO_ZZ(2, 2), PAVO_ZZ(1, 3), PAVO_ZZ(0, 4), PAVO_ZZ(0, 5),
    PAVO_ZZ(1, 4), PAVO_ZZ(2, 3), PAVO_ZZ(3, 2), PAVO_ZZ(4, 1), PAVO_ZZ(5, 0), PAVO_ZZ(6, 0), PAVO_ZZ(5, 1), PAVO_ZZ(4, 2),
    PAVO_ZZ(3, 3), PAVO_ZZ(2, 4), PAVO_ZZ(1, 5), PAVO_ZZ(0, 6), PAVO_ZZ(0, 7), PAVO_ZZ(1, 6), PAVO_ZZ(2, 5), PAVO_ZZ(3, 4),
    PAVO_ZZ(4, 3), PAVO_ZZ(5, 2), PAVO_ZZ(6, 1), PAVO_ZZ(7, 0), PAVO_ZZ(7, 1), PAVO_ZZ(6, 2), PAVO_ZZ(5, 3), PAVO_ZZ(4, 4),
    PAVO_ZZ(3, 5), PAVO_ZZ(2, 6), PAVO_ZZ(1, 7), PAVO_ZZ(2, 7), PAVO_ZZ(3, 6), PAVO_ZZ(4, 5), PAVO_ZZ(5, 4), PAVO_ZZ(6, 3),
    PAVO_ZZ(7, 2), PAVO_ZZ(7, 3), PAVO_ZZ(6, 4), PAVO_ZZ(5, 5), PAVO_ZZ(4, 6), PAVO_ZZ(3, 7), PAVO_ZZ(4, 7), PAVO_ZZ(5, 6),
    PAVO_ZZ(6, 5), PAVO_ZZ(7, 4), PAVO_ZZ(7, 5), PAVO_ZZ(6, 6), PAVO_ZZ(5, 7), PAVO_ZZ(6, 7), PAVO_ZZ(7, 6), PAVO_ZZ(7, 7),
};
#undef PAVO_ZZ

const int kFastBits = 10;

// Whole component planes (frames split into several scans) are limited to this many bytes.
const size_t kMaxPlaneBytes = (size_t)256 << 20;

struct HuffTable {
    bool present;
    // Codes of up to kFastBits bits: (length << 8) | symbol, or 0 for longer codes.
    uint16_t fast[1 << kFastBits];
    // Code and value together when they fit in kFastBits bits: (value << 16) | end-of-block
    // flag (0x8000) | (run << 8) | total length, or 0.
    int32_t fastVal[1 << kFastBits];
    int32_t maxcode[18];    // largest code of each length, -1 when none (T.81 F.2.2.3)
    int32_t valoffset[17];  // index of a length's first symbol minus its first code
    uint8_t values[256];
};

struct Component {
    int id;
    int h, v;           // sampling factors
    int tq;             // quantisation table selector
    int td, ta;         // table selectors of the current scan
    int inScan;
    int dcPred;
    int blocksWide;     // blocks across in the sample buffer (whole MCUs)
    int blocksHigh;     // blocks down in a whole plane
    size_t stride;      // bytes per sample row
    uint8_t* plane;     // samples: one MCU row, or the whole plane for multi-scan frames
    int hasData;        // decoded by some scan
};

struct Context {
    const Dsp* dsp;
    // Tables.
    uint16_t quant[4][64];      // coefficient layout of the inner routines
    bool quantPresent[4];
    HuffTable dc[4], ac[4];
    int restartInterval;
    // Frame.
    bool haveFrame;
    int width, height;
    int ncomp;
    Component comp[3];
    int hmax, vmax;
    int mcusWide, mcusHigh;
    bool multiScan;             // components come in separate scans
    int scansDone;
    // Buffers.
    uint8_t* samples;
    size_t samplesSize;
    uint8_t* rowTemp;           // upsampled component rows for the general path
    size_t rowTempSize;
    // Input.
    const uint8_t* in;
    const uint8_t* end;
    const uint8_t* p;
    // Bit reader state beside the bit buffer (which the scan keeps in locals).
    int fakeBits;               // zero bits appended after a marker or the end of input
    bool atMarker;
    // Output.
    uint8_t* out;
    int outWidth, outHeight;
    size_t outStride;
    int16_t* block;
    // Coefficients of the blocks of one MCU (at most 10, B.2.3), transformed together once the
    // MCU is decoded.
    int16_t mcu[10][64];
};

// ---------------------------------------------------------------------------------------------
// Huffman tables.

int BuildHuffTable(HuffTable* t, const uint8_t counts[16], const uint8_t* symbols, int nsym, bool isAc)
{
    memset(t, 0, sizeof(*t));
    memcpy(t->values, symbols, (size_t)nsym);
    // T.81 C.2: code lengths in order, codes counting up, shifting left at each new length.
    int code = 0, k = 0;
    for (int len = 1; len <= 16; len++) {
        int n = counts[len - 1];
        t->valoffset[len] = k - code;
        t->maxcode[len] = -1;
        for (int i = 0; i < n; i++, k++, code++) {
            if (code >= (1 << len))
                return JPEG_BAD_HUFFMAN_TABLE;   // more codes than the length can hold
            if (len <= kFastBits) {
                int shift = kFastBits - len;
                for (int j = 0; j < (1 << shift); j++)
                    t->fast[(code << shift) | j] = (uint16_t)((len << 8) | symbols[k]);
            }
            t->maxcode[len] = code;
        }
        code <<= 1;
    }
    t->maxcode[17] = INT32_MAX;
    // Code and value in one look-up where both fit in kFastBits bits.
    for (int i = 0; i < (1 << kFastBits); i++) {
        int e = t->fast[i];
        if (!e)
            continue;
        int len = e >> 8, rs = e & 0xFF;
        int run = isAc ? rs >> 4 : 0, size = isAc ? rs & 15 : rs;
        if (size > 15 || len + size > kFastBits)
            continue;
        if (isAc && !size) {
            // A run of sixteen zeros: fifteen skipped and a zero written. End of block: a run
            // that passes the block end, flagged so that it is not taken for damage.
            t->fastVal[i] = run == 15 ? (15 << 8) | len : (64 << 8) | 0x8000 | len;
            continue;
        }
        int v = 0;
        if (size) {
            v = (i >> (kFastBits - len - size)) & ((1 << size) - 1);
            if (v < (1 << (size - 1)))
                v -= (1 << size) - 1;
        }
        t->fastVal[i] = (int32_t)((uint32_t)v << 16) | (run << 8) | (len + size);
    }
    t->present = true;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Bit reader over the entropy-coded data. 0xFF 0x00 stands for a 0xFF data byte (B.1.1.5); at
// any other marker or at the end of input, zero bits are appended and counted, so that reading
// into them can be told apart from the padding of the last byte.

// The bit buffer lives in locals of the block decoder (registers); it is handed to the fill
// routine by reference.
struct Bits {
    uint64_t buf;
    int n;
};

void FillBitsSlow(Context* c, Bits& b)
{
    while (b.n <= 56) {
        uint32_t v = 0;
        if (!c->atMarker && c->p < c->end) {
            v = *c->p;
            if (v == 0xFF) {
                if (c->p + 1 < c->end && c->p[1] == 0x00) {
                    c->p += 2;
                } else {
                    c->atMarker = true;
                    v = 0;
                    c->fakeBits += 8;
                }
            } else {
                c->p++;
            }
        } else {
            c->fakeBits += 8;
        }
        b.buf |= (uint64_t)v << (56 - b.n);
        b.n += 8;
    }
}

inline void FillBits(Context* c, Bits& b)
{
    // Common case: the next eight bytes hold no 0xFF, so whole bytes go in at once.
    if (!c->atMarker && c->end - c->p >= 8) {
        const uint8_t* q = c->p;
        uint64_t w = (uint64_t)q[0] << 56 | (uint64_t)q[1] << 48 | (uint64_t)q[2] << 40 | (uint64_t)q[3] << 32 |
                     (uint64_t)q[4] << 24 | (uint64_t)q[5] << 16 | (uint64_t)q[6] << 8 | (uint64_t)q[7];
        uint64_t x = ~w;
        const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        if (!((x - ones) & ~x & highs)) {
            int bytes = (64 - b.n) >> 3;
            b.buf |= (w >> (64 - 8 * bytes)) << (64 - b.n - 8 * bytes);
            b.n += 8 * bytes;
            c->p += bytes;
            return;
        }
    }
    FillBitsSlow(c, b);
}

inline void EnsureBits(Context* c, Bits& b)
{
    if (b.n < 32)
        FillBits(c, b);
}

inline uint32_t GetBits(Bits& b, int n)
{
    uint32_t v = (uint32_t)(b.buf >> (64 - n));
    b.buf <<= n;
    b.n -= n;
    return v;
}

inline int Extend(uint32_t v, int s)
{
    return v < (1u << (s - 1)) ? (int)v - (1 << s) + 1 : (int)v;
}

// Decodes one symbol; -1 for a bit string that is no code of the table.
inline int DecodeSymbol(Bits& b, const HuffTable* t)
{
    uint32_t peek = (uint32_t)(b.buf >> (64 - kFastBits));
    int e = t->fast[peek];
    if (e) {
        int len = e >> 8;
        b.buf <<= len;
        b.n -= len;
        return e & 0xFF;
    }
    uint32_t code16 = (uint32_t)(b.buf >> 48);
    for (int len = kFastBits + 1; len <= 16; len++) {
        int32_t code = (int32_t)(code16 >> (16 - len));
        if (code <= t->maxcode[len]) {
            b.buf <<= len;
            b.n -= len;
            int idx = code + t->valoffset[len];
            if (idx < 0 || idx > 255)
                return -1;
            return t->values[idx];
        }
    }
    return -1;
}

// One block (T.81 F.2.2.1, F.2.2.2): quantised coefficients, in the inner routines' layout,
// into blk, which is all zero on entry. Returns the index of the last coefficient written
// (0: DC only), or a negative code.
inline int DecodeBlock(Context* c, Bits& b, Component* comp, int16_t* blk)
{
    const HuffTable* dct = &c->dc[comp->td];
    const HuffTable* act = &c->ac[comp->ta];

    EnsureBits(c, b);
    int diff;
    int32_t fd = dct->fastVal[b.buf >> (64 - kFastBits)];
    if (fd) {
        int len = fd & 0xFF;
        b.buf <<= len;
        b.n -= len;
        diff = fd >> 16;
    } else {
        int s = DecodeSymbol(b, dct);
        if (s < 0 || s > 15)
            return JPEG_ERR_DATA;
        diff = 0;
        if (s) {
            EnsureBits(c, b);
            diff = Extend(GetBits(b, s), s);
        }
    }
    // The predictor wraps within 16 bits, as the coefficients do.
    comp->dcPred = (int)(int16_t)(uint16_t)((uint32_t)comp->dcPred + (uint32_t)diff);
    blk[0] = (int16_t)comp->dcPred;

    int k = 1;
    int last = 0;
    for (;;) {
        EnsureBits(c, b);
        int32_t fa = act->fastVal[b.buf >> (64 - kFastBits)];
        int run, v;
        if (fa) {
            int len = fa & 0xFF;
            b.buf <<= len;
            b.n -= len;
            run = (fa >> 8) & 0x7F;
            v = fa >> 16;
        } else {
            int rs = DecodeSymbol(b, act);
            if (rs < 0)
                return JPEG_ERR_DATA;
            run = rs >> 4;
            int size = rs & 15;
            if (size) {
                // Code and value together take at most 31 bits, which EnsureBits leaves.
                v = Extend(GetBits(b, size), size);
            } else if (run == 15) {
                v = 0;   // sixteen zeros: fifteen skipped, a zero written
            } else {
                break;   // end of block
            }
        }
        k += run;
        if (k > 63) {
            if (fa & 0x8000)
                break;   // end of block
            return JPEG_ERR_DATA;   // a run past the block end
        }
        blk[kZigzag[k]] = (int16_t)v;
        last = k;
        if (++k == 64)
            break;
    }
    return last;
}

// ---------------------------------------------------------------------------------------------
// Markers.

inline int Be16(const uint8_t* p)
{
    return (p[0] << 8) | p[1];
}

// Finds the next marker at or after c->p, skipping fill bytes (B.1.1.2) and any stray bytes
// before them. Returns the marker code with c->p after it, or -1 at the end of input.
int NextMarker(Context* c)
{
    const uint8_t* p = c->p;
    for (;;) {
        while (p < c->end && *p != 0xFF)
            p++;
        while (p < c->end && *p == 0xFF)
            p++;
        if (p >= c->end) {
            c->p = c->end;
            return -1;
        }
        if (*p != 0x00) {
            c->p = p + 1;
            return *p;
        }
        p++;   // stuffed zero: data, not a marker
    }
}

// A marker segment's payload: [*seg, *seg + *len). Error when it does not fit the input.
int ReadSegment(Context* c, const uint8_t** seg, int* len)
{
    if (c->end - c->p < 2)
        return JPEG_ERROR_EOF;
    int l = Be16(c->p);
    if (l < 2)
        return JPEG_ERR_DATA;
    if (c->end - c->p < l)
        return JPEG_ERROR_EOF;
    *seg = c->p + 2;
    *len = l - 2;
    c->p += l;
    return 0;
}

int ParseDqt(Context* c, const uint8_t* s, int len)
{
    while (len > 0) {
        int pq = s[0] >> 4, tq = s[0] & 15;
        if (pq > 1 || tq > 3)
            return JPEG_BAD_QUANT_TABLE;
        int need = 1 + 64 * (pq + 1);
        if (len < need)
            return JPEG_BAD_QUANT_TABLE;
        for (int k = 0; k < 64; k++)
            c->quant[tq][kZigzag[k]] = (uint16_t)(pq ? Be16(s + 1 + 2 * k) : s[1 + k]);
        c->quantPresent[tq] = true;
        s += need;
        len -= need;
    }
    return 0;
}

int ParseDht(Context* c, const uint8_t* s, int len)
{
    while (len > 0) {
        if (len < 17)
            return JPEG_BAD_HUFFMAN_TABLE;
        int tc = s[0] >> 4, th = s[0] & 15;
        if (tc > 1 || th > 3)
            return JPEG_BAD_HUFFMAN_TABLE;
        int n = 0;
        for (int i = 0; i < 16; i++)
            n += s[1 + i];
        if (n > 256 || len < 17 + n)
            return JPEG_BAD_HUFFMAN_TABLE;
        int r = BuildHuffTable(tc ? &c->ac[th] : &c->dc[th], s + 1, s + 17, n, tc == 1);
        if (r)
            return r;
        s += 17 + n;
        len -= 17 + n;
    }
    return 0;
}

int ParseSof(Context* c, const uint8_t* s, int len)
{
    if (len < 6)
        return JPEG_ERR_SOF;
    if (s[0] != 8)
        return JPEG_ERR_SOF;
    int height = Be16(s + 1), width = Be16(s + 3), nf = s[5];
    if (nf != 1 && nf != 3)
        return JPEG_ERR_COMP;
    if (len != 6 + 3 * nf)
        return JPEG_ERR_SOF;
    if (width == 0)
        return JPEG_ERR_SOF;
    if (height == 0)
        return JPEG_ERR_DNL;   // the line count would follow the first scan in a DNL segment
    c->width = width;
    c->height = height;
    c->ncomp = nf;
    c->hmax = c->vmax = 1;
    int blocksInMcu = 0;
    for (int i = 0; i < nf; i++) {
        Component* k = &c->comp[i];
        memset(k, 0, sizeof(*k));
        k->id = s[6 + 3 * i];
        k->h = s[7 + 3 * i] >> 4;
        k->v = s[7 + 3 * i] & 15;
        k->tq = s[8 + 3 * i];
        if (k->h < 1 || k->h > 4 || k->v < 1 || k->v > 4 || k->tq > 3)
            return JPEG_ERR_SOF;
        for (int j = 0; j < i; j++)
            if (c->comp[j].id == k->id)
                return JPEG_ERR_COMP;
        if (k->h > c->hmax)
            c->hmax = k->h;
        if (k->v > c->vmax)
            c->vmax = k->v;
        blocksInMcu += k->h * k->v;
    }
    if (nf == 1) {
        // A single component is coded non-interleaved: one block per MCU (A.2.2).
        c->comp[0].h = c->comp[0].v = 1;
        c->hmax = c->vmax = 1;
    } else {
        if (blocksInMcu > 10)
            return JPEG_ERR_SOF;   // T.81 B.2.3
        for (int i = 0; i < nf; i++)
            if (c->hmax % c->comp[i].h || c->vmax % c->comp[i].v)
                return JPEG_UNSUPPORTED_SUBSAMPLING;   // fractional ratios
    }
    c->mcusWide = (width + 8 * c->hmax - 1) / (8 * c->hmax);
    c->mcusHigh = (height + 8 * c->vmax - 1) / (8 * c->vmax);
    for (int i = 0; i < nf; i++) {
        Component* k = &c->comp[i];
        k->blocksWide = c->mcusWide * k->h;
        k->blocksHigh = c->mcusHigh * k->v;
        k->stride = (size_t)k->blocksWide * 8;
    }
    c->haveFrame = true;
    return 0;
}

int SubsamplingCode(const Context* c)
{
    if (c->ncomp == 1)
        return JPEG_SUBSAMPLING_NONE;
    const Component* y = &c->comp[0];
    const Component* cb = &c->comp[1];
    const Component* cr = &c->comp[2];
    if (cb->h != cr->h || cb->v != cr->v)
        return JPEG_SUBSAMPLING_OTHER;
    int fh = y->h / cb->h, fv = y->v / cb->v;
    if (y->h % cb->h || y->v % cb->v || y->h != c->hmax || y->v != c->vmax)
        return JPEG_SUBSAMPLING_OTHER;
    if (fh == 1 && fv == 1) return JPEG_SUBSAMPLING_NONE;
    if (fh == 2 && fv == 2) return JPEG_SUBSAMPLING_420;
    if (fh == 2 && fv == 1) return JPEG_SUBSAMPLING_422;
    if (fh == 1 && fv == 2) return JPEG_SUBSAMPLING_440;
    if (fh == 4 && fv == 1) return JPEG_SUBSAMPLING_411;
    return JPEG_SUBSAMPLING_OTHER;
}

// ---------------------------------------------------------------------------------------------
// Output.

// Writes picture rows [y0, y1) from the sample buffers; rowBase is the picture row that the
// first sample row of the buffers holds.
void OutputRows(Context* c, int y0, int y1, int rowBase)
{
    if (y1 > c->outHeight)
        y1 = c->outHeight;
    int w = c->width < c->outWidth ? c->width : c->outWidth;
    const Dsp* d = c->dsp;
    for (int y = y0; y < y1; y++) {
        uint8_t* o = c->out + (size_t)y * c->outStride;
        int ly = y - rowBase;
        if (c->ncomp == 1) {
            d->gray(c->comp[0].plane + (size_t)ly * c->comp[0].stride, o, w);
            continue;
        }
        const uint8_t* rows[3];
        for (int i = 0; i < 3; i++) {
            const Component* k = &c->comp[i];
            rows[i] = k->plane + (size_t)(ly / (c->vmax / k->v)) * k->stride;
        }
        const Component* k0 = &c->comp[0];
        const Component* k1 = &c->comp[1];
        const Component* k2 = &c->comp[2];
        if (k0->h == c->hmax && k1->h == k2->h && (k1->h == k0->h || k1->h * 2 == k0->h)) {
            if (k1->h == k0->h) {
                d->ycc_h1(rows[0], rows[1], rows[2], o, w);
            } else if (k0->v == c->vmax && k1->v == k2->v && k1->v * 2 == k0->v && !(ly & 1) && y + 1 < y1) {
                // Two rows on one chroma row.
                d->ycc_h2v2(rows[0], rows[0] + k0->stride, rows[1], rows[2], o, o + c->outStride, w);
                y++;
            } else {
                d->ycc_h2(rows[0], rows[1], rows[2], o, w);
            }
            continue;
        }
        // Any other integral sampling: replicate each component to full width first.
        const uint8_t* full[3];
        for (int i = 0; i < 3; i++) {
            const Component* k = &c->comp[i];
            int f = c->hmax / k->h;
            if (f == 1) {
                full[i] = rows[i];
                continue;
            }
            uint8_t* t = c->rowTemp + (size_t)i * (size_t)c->mcusWide * 8 * c->hmax;
            for (int x = 0; x < w; x++)
                t[x] = rows[i][x / f];
            full[i] = t;
        }
        d->ycc_h1(full[0], full[1], full[2], o, w);
    }
}

// Black for the part of the output that the picture does not cover; row padding untouched.
void FillUncovered(Context* c)
{
    if (c->outWidth > c->width) {
        int rows = c->height < c->outHeight ? c->height : c->outHeight;
        for (int y = 0; y < rows; y++)
            memset(c->out + (size_t)y * c->outStride + (size_t)c->width * 3, 0,
                   (size_t)(c->outWidth - c->width) * 3);
    }
    for (int y = c->height; y < c->outHeight; y++)
        memset(c->out + (size_t)y * c->outStride, 0, (size_t)c->outWidth * 3);
}

// A buffer kept across reads grows to at least `need` bytes (its contents are not kept); false
// when memory runs out, with the buffer released.
bool Reserve(uint8_t** buf, size_t* size, size_t need)
{
    if (need <= *size)
        return true;
    free(*buf);
    *buf = (uint8_t*)malloc(need);
    *size = *buf ? need : 0;
    return *buf != nullptr;
}

int AllocateSamples(Context* c)
{
    size_t total = 0;
    for (int i = 0; i < c->ncomp; i++) {
        const Component* k = &c->comp[i];
        size_t rows = c->multiScan ? (size_t)k->blocksHigh * 8 : (size_t)k->v * 8;
        total += k->stride * rows;
    }
    size_t temp = (size_t)c->mcusWide * 8 * c->hmax * 3;
    if (c->multiScan && total > kMaxPlaneBytes)
        return JPEG_MEMORY_ERROR;
    if (!Reserve(&c->samples, &c->samplesSize, total) || !Reserve(&c->rowTemp, &c->rowTempSize, temp))
        return JPEG_MEMORY_ERROR;
    uint8_t* p = c->samples;
    for (int i = 0; i < c->ncomp; i++) {
        Component* k = &c->comp[i];
        size_t rows = c->multiScan ? (size_t)k->blocksHigh * 8 : (size_t)k->v * 8;
        k->plane = p;
        if (c->multiScan)
            memset(p, 128, k->stride * rows);   // components never coded stay mid-grey
        p += k->stride * rows;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Scans.

// After the last MCU of a restart interval or scan: the data must not have run into the
// appended zero bits.
int CheckConsumed(const Context* c, const Bits& b)
{
    if (c->fakeBits > b.n)
        return c->p >= c->end ? JPEG_ERROR_EOF : JPEG_ERR_DATA;
    return 0;
}

void ResetBits(Context* c, Bits& b)
{
    b.buf = 0;
    b.n = 0;
    c->fakeBits = 0;
    c->atMarker = false;
}

// Inverse transform of a decoded block into the samples, leaving the block zeroed again. A block
// with only its DC coefficient is flat: the transform reduces to one rounded value (the same
// value the full transform gives).
inline void PutBlock(const Dsp* d, int16_t* blk, const uint16_t* q, int last, uint8_t* dst, size_t stride)
{
    if (last == 0) {
        int32_t w = (int16_t)(uint16_t)((uint32_t)blk[0] * q[0]) * 4;
        w = w < -32768 ? -32768 : w > 32767 ? 32767 : w;
        int32_t v = (w + 16 + (128 << 5)) >> 5;
        uint8_t s = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
        for (int r = 0; r < 8; r++)
            memset(dst + (size_t)r * stride, s, 8);
        blk[0] = 0;
        return;
    }
    d->idct(blk, q, dst, (ptrdiff_t)stride);
    memset(blk, 0, 64 * sizeof(int16_t));
}

int DecodeScan(Context* c, Component** sc, int ns)
{
    int16_t* blk = c->block;
    const Dsp* d = c->dsp;
    Bits b;
    ResetBits(c, b);
    for (int i = 0; i < ns; i++)
        sc[i]->dcPred = 0;

    // Non-interleaved scans (one component) go block by block over the component's own
    // extent (A.2.2); interleaved scans go MCU by MCU (A.2.3).
    bool single = ns == 1;
    Component* k0 = sc[0];
    int unitsWide, unitsHigh;
    if (single) {
        int compW = (c->width * k0->h + c->hmax - 1) / c->hmax;
        int compH = (c->height * k0->v + c->vmax - 1) / c->vmax;
        unitsWide = (compW + 7) / 8;
        unitsHigh = (compH + 7) / 8;
    } else {
        unitsWide = c->mcusWide;
        unitsHigh = c->mcusHigh;
    }

    int restartsLeft = c->restartInterval;
    int nextRst = 0;
    for (int uy = 0; uy < unitsHigh; uy++) {
        for (int ux = 0; ux < unitsWide; ux++) {
            if (c->restartInterval) {
                if (restartsLeft == 0) {
                    int r = CheckConsumed(c, b);
                    if (r)
                        return r;
                    int m = NextMarker(c);
                    if (m != 0xD0 + nextRst)
                        return m < 0 ? JPEG_ERROR_EOF : JPEG_BAD_RST_MARKER;
                    nextRst = (nextRst + 1) & 7;
                    restartsLeft = c->restartInterval;
                    ResetBits(c, b);
                    for (int i = 0; i < ns; i++)
                        sc[i]->dcPred = 0;
                }
                restartsLeft--;
            }
            if (single) {
                size_t row = c->multiScan ? (size_t)uy * 8 : 0;
                uint8_t* dst = k0->plane + row * k0->stride + (size_t)ux * 8;
                int r = DecodeBlock(c, b, k0, blk);
                if (r < 0)
                    return r;
                PutBlock(d, blk, c->quant[k0->tq], r, dst, k0->stride);
            } else {
                struct Pending {
                    const Component* k;
                    int last;
                    uint8_t* dst;
                } pending[10];
                int nb = 0;
                for (int i = 0; i < ns; i++) {
                    Component* k = sc[i];
                    size_t row = c->multiScan ? (size_t)uy * k->v * 8 : 0;
                    uint8_t* base = k->plane + row * k->stride + (size_t)ux * k->h * 8;
                    for (int by = 0; by < k->v; by++) {
                        for (int bx = 0; bx < k->h; bx++) {
                            int r = DecodeBlock(c, b, k, c->mcu[nb]);
                            if (r < 0)
                                return r;
                            pending[nb++] = {k, r, base + (size_t)by * 8 * k->stride + bx * 8};
                        }
                    }
                }
                for (int i = 0; i < nb; i++)
                    PutBlock(d, c->mcu[i], c->quant[pending[i].k->tq], pending[i].last, pending[i].dst,
                             pending[i].k->stride);
            }
            if (c->fakeBits > b.n + 64) {
                // Far into the appended zeros: the data has ended; stop early.
                return c->p >= c->end ? JPEG_ERROR_EOF : JPEG_ERR_DATA;
            }
        }
        if (!c->multiScan) {
            // One MCU row of every component is complete: write its picture rows.
            int y0 = uy * 8 * c->vmax;
            int y1 = y0 + 8 * c->vmax;
            if (y1 > c->height)
                y1 = c->height;
            if (y0 < c->outHeight)
                OutputRows(c, y0, y1, y0);
        }
    }
    return CheckConsumed(c, b);
}

int ParseSos(Context* c, const uint8_t* s, int len)
{
    if (!c->haveFrame)
        return JPEG_ERR_NO_FRAME;
    if (len < 1)
        return JPEG_ERR_DATA;
    int ns = s[0];
    if (ns < 1 || ns > c->ncomp || len != 4 + 2 * ns)
        return JPEG_ERR_DATA;
    Component* sc[3];
    int last = -1;
    for (int i = 0; i < ns; i++) {
        int id = s[1 + 2 * i];
        int found = -1;
        for (int j = 0; j < c->ncomp; j++)
            if (c->comp[j].id == id)
                found = j;
        // Components of a scan follow the frame's order (B.2.3).
        if (found <= last)
            return JPEG_ERR_COMP;
        last = found;
        Component* k = &c->comp[found];
        k->td = s[2 + 2 * i] >> 4;
        k->ta = s[2 + 2 * i] & 15;
        if (k->td > 3 || k->ta > 3)
            return JPEG_BAD_HUFFMAN_TABLE;
        if (!c->dc[k->td].present || !c->ac[k->ta].present)
            return JPEG_ERR_NO_HUF;
        if (!c->quantPresent[k->tq])
            return JPEG_ERR_NO_QUAN;
        sc[i] = k;
    }
    int ss = s[1 + 2 * ns], se = s[2 + 2 * ns], ahal = s[3 + 2 * ns];
    if (ss != 0 || se != 63 || ahal != 0)
        return JPEG_ERR_DATA;
    if (ns > 1) {
        int blocks = 0;
        for (int i = 0; i < ns; i++)
            blocks += sc[i]->h * sc[i]->v;
        if (blocks > 10)
            return JPEG_ERR_DATA;
    }

    if (c->scansDone == 0) {
        c->multiScan = ns != c->ncomp;
        int r = AllocateSamples(c);
        if (r)
            return r;
    } else if (!c->multiScan) {
        return 1;   // the frame is already complete; later scans are ignored
    }
    for (int i = 0; i < ns; i++) {
        if (sc[i]->hasData && c->multiScan)
            return JPEG_ERR_DATA;   // a component coded twice
    }
    int r = DecodeScan(c, sc, ns);
    if (r)
        return r;
    for (int i = 0; i < ns; i++)
        sc[i]->hasData = 1;
    c->scansDone++;
    if (!c->multiScan)
        return 1;
    for (int i = 0; i < c->ncomp; i++)
        if (!c->comp[i].hasData)
            return 0;
    OutputRows(c, 0, c->height, 0);
    return 1;
}

int Decode(Context* c)
{
    // The stream starts at the first start-of-image marker that a marker follows; leading bytes
    // (a device's frame header) are skipped.
    const uint8_t* soi = nullptr;
    for (const uint8_t* q = c->in; q + 1 < c->end; q++) {
        if (q[0] == 0xFF && q[1] == 0xD8) {
            if (q + 2 < c->end && q[2] == 0xFF) {
                soi = q;
                break;
            }
            if (!soi)
                soi = q;
        }
    }
    if (!soi)
        return JPEG_ERR_NOT_JPEG;
    c->p = soi + 2;

    for (;;) {
        int m = NextMarker(c);
        if (m < 0)
            return c->haveFrame ? JPEG_ERROR_EOF : JPEG_ERR_NO_FRAME;
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;   // stray SOI, TEM, RSTn outside a scan: no segment
        if (m == 0xD9)
            return c->haveFrame ? JPEG_ERR_NO_IMAGE : JPEG_ERR_NO_FRAME;
        const uint8_t* seg;
        int len;
        int r = ReadSegment(c, &seg, &len);
        if (r)
            return r;
        switch (m) {
        case 0xC0: case 0xC1:
            if (c->haveFrame)
                return JPEG_ERR_MULT_FRAME;
            if (len >= 1 && seg[0] != 8 && m == 0xC1)
                return JPEG_UNSUPPORTED_FRAME;   // 12-bit extended sequential
            r = ParseSof(c, seg, len);
            break;
        case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
        case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        case 0xDE: case 0xDF:
            // Progressive, lossless, hierarchical and arithmetic-coded frames.
            return JPEG_UNSUPPORTED_FRAME;
        case 0xC4:
            r = ParseDht(c, seg, len);
            break;
        case 0xDB:
            r = ParseDqt(c, seg, len);
            break;
        case 0xDD:
            if (len != 2)
                return JPEG_ERR_DATA;
            c->restartInterval = Be16(seg);
            break;
        case 0xDA:
            r = ParseSos(c, seg, len);
            if (r == 1)
                return 0;   // the frame is complete
            break;
        case 0xDC:
            return JPEG_ERR_DNL;
        default:
            break;   // APPn, COM and anything else with a length: skipped
        }
        if (r)
            return r;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

size_t ContextSize()
{
    return sizeof(Context);
}

void ContextRelease(void* context)
{
    Context* c = (Context*)context;
    free(c->samples);
    free(c->rowTemp);
    c->samples = c->rowTemp = nullptr;
    c->samplesSize = c->rowTempSize = 0;
}

int ReadWholeImage(JPEG_IO_PROPERTIES* props, const Dsp* dsp)
{
    JPEG_PROPERTIES* inner = &props->inner;
    Context* c = (Context*)inner->pContext;
    if (!c || !inner->pBlock)
        return JPEG_INVALID_JPEG_PROPERTIES;

    // Settings: the public fields, or the copies kept from the previous read.
    if (!props->bUseInner) {
        inner->nSettings[2] = props->nOutWidth;
        inner->nSettings[3] = (uint32_t)props->nOutHeight;
        inner->nSettings[4] = props->nOutPadBytes;
        inner->nSettings[5] = props->nOutChannels;
        inner->nSettings[6] = props->nOutColor;
        inner->nSettings[7] = props->nOutSubsampling;
        inner->nSettings[10] = props->nInSize;
        inner->nSettings[18] = props->bColorConvert;
        inner->nSettings[19] = props->bUpsample;
        inner->pOut = props->pOut;
        inner->pIn = props->pIn;
        inner->szInFile = props->szInFile;
    }
    uint32_t outWidth = inner->nSettings[2];
    int32_t outHeight = (int32_t)inner->nSettings[3];
    uint32_t pad = inner->nSettings[4];

    if (inner->szInFile)
        return JPEG_INVALID_FILENAME;   // file input is not offered
    if (!inner->pIn || !inner->pOut)
        return JPEG_INVALID_JPEG_PROPERTIES;
    if (inner->nSettings[5] != 3)
        return JPEG_UNSUPPORTED_BYTES_PER_PIXEL;
    if (inner->nSettings[6] != JPEG_COLOR_BGR || !inner->nSettings[18] || !inner->nSettings[19])
        return JPEG_PROG_NOT_SUPPORTED;
    if (inner->nSettings[7] != JPEG_SUBSAMPLING_NONE)
        return JPEG_UNSUPPORTED_SUBSAMPLING;
    if (outWidth == 0 || outHeight <= 0 || outWidth > 0x7FFFFFFFu / 3)
        return JPEG_INVALID_JPEG_PROPERTIES;
    uint64_t stride = (uint64_t)outWidth * 3 + pad;
    if (stride * (uint64_t)outHeight > (uint64_t)SIZE_MAX)
        return JPEG_INVALID_JPEG_PROPERTIES;

    // Fresh per-image state; the allocated buffers are kept.
    uint8_t* samples = c->samples;
    size_t samplesSize = c->samplesSize;
    uint8_t* rowTemp = c->rowTemp;
    size_t rowTempSize = c->rowTempSize;
    memset(c, 0, sizeof(*c));
    c->samples = samples;
    c->samplesSize = samplesSize;
    c->rowTemp = rowTemp;
    c->rowTempSize = rowTempSize;
    c->dsp = dsp;
    c->block = inner->pBlock;
    memset(c->block, 0, 64 * sizeof(int16_t));
    c->in = inner->pIn;
    c->end = inner->pIn + inner->nSettings[10];
    c->out = inner->pOut;
    c->outWidth = (int)outWidth;
    c->outHeight = outHeight;
    c->outStride = (size_t)stride;

    int r = Decode(c);
    if (c->haveFrame) {
        props->nJpegWidth = (uint32_t)c->width;
        props->nJpegHeight = (uint32_t)c->height;
        props->nJpegChannels = (uint32_t)c->ncomp;
        props->nJpegColor = c->ncomp == 1 ? JPEG_COLOR_GRAY : JPEG_COLOR_YCBCR;
        props->nJpegSubsampling = (uint32_t)SubsamplingCode(c);
        inner->nSettings[11] = props->nJpegWidth;
        inner->nSettings[12] = props->nJpegHeight;
        inner->nSettings[13] = props->nJpegChannels;
        inner->nSettings[14] = props->nJpegColor;
        inner->nSettings[15] = props->nJpegSubsampling;
    }
    if (r == 0 && ((uint32_t)c->width < outWidth || c->height < outHeight))
        FillUncovered(c);
    return r;
}

}  // namespace pavo_jpeg
