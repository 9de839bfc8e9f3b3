// Decoder core: arguments, refused tools, damaged streams (never a read outside the input, a
// picture or an error every time) and the output converter against its formula.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "stream_util.h"
#include "video/decode/mpeg4/colour.h"

namespace {

using namespace mpeg4_test;
namespace m4 = pavo::mpeg4;

TEST(Mpeg4Core, ArgumentsAreChecked) {
    m4::Decoder dec;
    m4::Init(&dec);
    m4::Picture pic;
    size_t used = 0;
    EXPECT_EQ(m4::Decode(nullptr, nullptr, 0, &pic, &used), m4::kErrorArgument);
    EXPECT_EQ(m4::Decode(&dec, nullptr, 10, &pic, &used), m4::kErrorArgument);
    EXPECT_EQ(m4::Decode(&dec, nullptr, 0, &pic, &used), m4::kNoPicture);
    uint8_t* frames[3] = {nullptr, nullptr, nullptr};
    uint8_t work[16];
    EXPECT_EQ(m4::Bind(&dec, 176, 144, frames, work, sizeof work), m4::kErrorArgument);
    EXPECT_FALSE(m4::LastReference(&dec, &pic));
}

TEST(Mpeg4Core, VopBeforeBuffersAsksForThem) {
    auto es = ReadFile(DataDir() + "sp_ip_176x144.m4v");
    m4::Decoder dec;
    m4::Init(&dec);
    m4::Picture pic;
    size_t used = 1;
    EXPECT_EQ(m4::Decode(&dec, es.data(), es.size(), &pic, &used), m4::kErrorBuffers);
    EXPECT_EQ(dec.vol.width, 176);
    EXPECT_EQ(dec.vol.height, 144);
    EXPECT_LT(used, es.size());  // stopped at the VOP, which is left for the next call
}

TEST(Mpeg4Core, LayerMatricesAreLoaded) {
    auto es = ReadFile(DataDir() + "asp_cqm_176x144.m4v");
    m4::Decoder dec;
    m4::Init(&dec);
    m4::Picture pic;
    size_t used;
    m4::Decode(&dec, es.data(), es.size(), &pic, &used);
    ASSERT_TRUE(dec.vol.valid);
    EXPECT_EQ(dec.vol.quant_type, 1);
    // The stream's matrices (tests/data/mpeg4/make_streams.sh): intra 8 + 3x + 2y, inter
    // 16 + x + 3y at raster position (x, y).
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(dec.vol.intra_matrix[i], 8 + (i % 8) * 3 + (i / 8) * 2) << i;
        EXPECT_EQ(dec.vol.inter_matrix[i], 16 + (i % 8) + (i / 8) * 3) << i;
    }
}

TEST(Mpeg4Core, PFrameWithoutReferenceFails) {
    auto es = ReadFile(DataDir() + "sp_ip_176x144.m4v");
    auto units = SplitAccessUnits(es);
    ASSERT_GT(units.size(), 2u);
    HeapDecoder hd;
    m4::Picture pic;
    size_t used;
    // The first unit holds the headers and the I-VOP; give headers plus the P-VOP only.
    std::vector<uint8_t> first = units[0];
    size_t vop = 0;
    for (size_t i = 0; i + 3 < first.size(); ++i) {
        if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && first[i + 3] == 0xB6) { vop = i; break; }
    }
    std::vector<uint8_t> headers_p(first.begin(), first.begin() + long(vop));
    headers_p.insert(headers_p.end(), units[1].begin(), units[1].end());
    EXPECT_EQ(hd.Decode(headers_p.data(), headers_p.size(), &pic, &used), m4::kErrorBitstream);
    // The stream then starts properly at the I-VOP.
    EXPECT_EQ(hd.Decode(units[0].data(), units[0].size(), &pic, &used), m4::kOk);
    EXPECT_EQ(pic.vop_type, m4::kVopI);
}

// A layer with a tool the core does not decode (here reversible VLC with data partitioning, in
// a layer header written bit by bit) is refused with kErrorUnsupported, never misdecoded.
TEST(Mpeg4Core, RefusedToolsReportUnsupported) {
    // Build a minimal layer header by hand: rectangular, 176x144, resync markers on,
    // data_partitioned = 1, reversible_vlc = 1.
    std::vector<uint8_t> es = {0, 0, 1, 0, 0, 0, 1, 0x20};
    uint64_t bits = 0;
    int n = 0;
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v, int len) {
        for (int i = len - 1; i >= 0; --i) {
            bits = (bits << 1) | ((v >> i) & 1);
            if (++n == 8) { out.push_back(uint8_t(bits)); bits = 0; n = 0; }
        }
    };
    put(0, 1); put(1, 8); put(0, 1); put(1, 4);  // random access, simple type, no id, aspect 1
    put(0, 1);                                   // no vol_control_parameters
    put(0, 2); put(1, 1); put(25, 16); put(1, 1); put(0, 1);  // shape, marker, resolution, marker, fixed
    put(1, 1); put(176, 13); put(1, 1); put(144, 13); put(1, 1);
    put(0, 1); put(1, 1); put(0, 1); put(0, 1); put(0, 1);  // interlaced, obmc off, sprite, not_8_bit, quant
    put(1, 1); put(0, 1); put(1, 1); put(1, 1);  // complexity off, resync on, data partitioned, rvlc
    put(0, 1);                                   // scalability
    put(1, 1); put(0x7F, 7);                     // stuffing
    es.insert(es.end(), out.begin(), out.end());
    const uint8_t vop[] = {0, 0, 1, 0xB6, 0x10, 0x60, 0x00, 0x00};
    es.insert(es.end(), vop, vop + sizeof vop);
    HeapDecoder hd;
    m4::Picture pic;
    size_t used;
    EXPECT_EQ(hd.Decode(es.data(), es.size(), &pic, &used), m4::kErrorUnsupported);
    EXPECT_TRUE(hd.dec.vol.valid);
    EXPECT_EQ(hd.dec.vol.reversible_vlc, 1);
}

// Every access unit copied into an exact-size heap block, damaged, and decoded: each call
// ends in a picture or an error, and the sanitizer build catches any stray read.
TEST(Mpeg4Core, DamagedStreamsNeverCrash) {
    std::mt19937 rng(1234);
    for (const char* name : {"sp_resync_176x144", "asp_b_176x144", "sp_4mv_176x144", "asp_mpegq_176x144",
                             "sp_dp_176x144", "asp_il_176x144", "asp_all_176x144"}) {
        SCOPED_TRACE(name);
        auto units = SplitAccessUnits(ReadFile(DataDir() + name + ".m4v"));
        for (int round = 0; round < 4; ++round) {
            HeapDecoder hd;
            int pictures = 0;
            for (size_t u = 0; u < units.size(); ++u) {
                std::vector<uint8_t> au = units[u];
                if (u > 0) {
                    switch (round) {
                        case 0: au.resize(au.size() / 2); break;  // truncated
                        case 1: for (int k = 0; k < 8; ++k) au[rng() % au.size()] ^= uint8_t(1 << (rng() % 8)); break;
                        case 2: for (size_t k = 20; k < au.size(); k += 7) au[k] = uint8_t(rng()); break;
                        default: au.assign(au.size(), 0xFF); break;
                    }
                }
                std::unique_ptr<uint8_t[]> exact(new uint8_t[au.size()]);
                std::memcpy(exact.get(), au.data(), au.size());
                m4::Picture pic;
                size_t used;
                int r = hd.Decode(exact.get(), au.size(), &pic, &used);
                EXPECT_LE(used, au.size());
                if (r == m4::kOk) {
                    ++pictures;
                    uint32_t sum = 0;  // touch every output sample
                    for (int y = 0; y < pic.height; ++y) {
                        for (int x = 0; x < pic.width; ++x) sum += pic.plane[0][y * pic.stride[0] + x];
                    }
                    (void)sum;
                }
            }
            EXPECT_GE(pictures, 1);
        }
    }
}

TEST(Mpeg4Core, ConcealedPictureAfterDamageInsideAPacket) {
    for (const char* name : {"sp_resync_176x144", "sp_dp_176x144"}) {
        SCOPED_TRACE(name);
        auto units = SplitAccessUnits(ReadFile(DataDir() + name + ".m4v"));
        HeapDecoder hd;
        m4::Picture pic;
        size_t used;
        ASSERT_EQ(hd.Decode(units[0].data(), units[0].size(), &pic, &used), m4::kOk);
        std::vector<uint8_t> p = units[1];
        for (size_t k = p.size() / 3; k < p.size() / 3 + 6; ++k) p[k] = 0x00;  // a hole in mid-VOP
        ASSERT_EQ(hd.Decode(p.data(), p.size(), &pic, &used), m4::kOk);
        EXPECT_GT(pic.concealed, 0);
        EXPECT_LT(pic.concealed, 99);  // later video packets still decode
    }
}

TEST(Mpeg4Colour, RgbMatchesFormulaEverywhere) {
    for (int y = 0; y < 256; y += 3) {
        for (int cb = 0; cb < 256; cb += 5) {
            for (int cr = 0; cr < 256; cr += 7) {
                uint8_t r, g, b;
                m4::YuvToRgb(y, cb, cr, &r, &g, &b);
                auto sat = [](long v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); };
                ASSERT_EQ(r, sat((9576L * (y - 16) + 13123L * (cr - 128)) / 8192 - ((9576L * (y - 16) + 13123L * (cr - 128)) < 0 ? 1 : 0) * 0));
                ASSERT_EQ(g, sat((9576L * (y - 16) - 3218L * (cb - 128) - 6686L * (cr - 128)) >= 0 ? (9576L * (y - 16) - 3218L * (cb - 128) - 6686L * (cr - 128)) / 8192 : 0));
                ASSERT_EQ(b, sat((9576L * (y - 16) + 16591L * (cb - 128)) >= 0 ? (9576L * (y - 16) + 16591L * (cb - 128)) / 8192 : 0));
            }
        }
    }
}

TEST(Mpeg4Colour, PackedLayoutsAndBottomUp) {
    // A 16x2 picture: luma ramp, flat chroma.
    uint8_t Y[32], U[8], V[8];
    for (int i = 0; i < 32; ++i) Y[i] = uint8_t(16 + i * 7);
    std::memset(U, 90, 8);
    std::memset(V, 200, 8);
    m4::YuvPicture pic = {{Y, U, V}, {16, 8, 8}, 16, 2};
    uint8_t bgra[16 * 2 * 4], bgr[16 * 2 * 3], p555[16 * 2 * 2], p565[16 * 2 * 2], up[16 * 2 * 4];
    m4::ConvertPicture(pic, m4::kLayoutBgra, bgra, 64);
    m4::ConvertPicture(pic, m4::kLayoutBgr, bgr, 48);
    m4::ConvertPicture(pic, m4::kLayoutRgb555, p555, 32);
    m4::ConvertPicture(pic, m4::kLayoutRgb565, p565, 32);
    m4::ConvertPicture(pic, m4::kLayoutBgra, up + 64, -64);
    for (int i = 0; i < 32; ++i) {
        uint8_t r, g, b;
        m4::YuvToRgb(Y[i], 90, 200, &r, &g, &b);
        EXPECT_EQ(bgra[i * 4], b); EXPECT_EQ(bgra[i * 4 + 1], g); EXPECT_EQ(bgra[i * 4 + 2], r); EXPECT_EQ(bgra[i * 4 + 3], 255);
        EXPECT_EQ(bgr[i * 3], b); EXPECT_EQ(bgr[i * 3 + 1], g); EXPECT_EQ(bgr[i * 3 + 2], r);
        EXPECT_EQ(p555[i * 2] | p555[i * 2 + 1] << 8, (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3);
        EXPECT_EQ(p565[i * 2] | p565[i * 2 + 1] << 8, (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
    }
    EXPECT_EQ(0, std::memcmp(up, bgra + 64, 64));  // bottom-up: row 1 first
    EXPECT_EQ(0, std::memcmp(up + 64, bgra, 64));
}

}  // namespace

namespace {

// Every kernel variant the CPU offers against the portable one: random rows of odd and even
// widths, with guard bytes after the row.
TEST(Mpeg4Colour, SimdRowsMatchPortable) {
    const uint32_t cpu = pavo::mpeg4::CpuFeatures();
    std::mt19937 rng(7);
    for (int width : {1, 2, 7, 8, 9, 15, 16, 17, 33, 176, 703, 704}) {
        std::vector<uint8_t> y(size_t(width) + 16), u(size_t(width) / 2 + 16), v(size_t(width) / 2 + 16);
        for (auto* p : {&y, &u, &v}) for (auto& b : *p) b = uint8_t(rng());
        // Include the extremes.
        y[0] = 0; u[0] = 255; v[0] = 0;
        if (width > 2) { y[2] = 255; u[1] = 0; v[1] = 255; }
        for (int layout = 0; layout < 4; ++layout) {
            std::vector<uint8_t> a(size_t(width) * 4 + 8, 0x77), b(size_t(width) * 4 + 8, 0x77);
            pavo::mpeg4::ConvertRow(layout, 0, y.data(), u.data(), v.data(), width, a.data());
            pavo::mpeg4::ConvertRow(layout, cpu, y.data(), u.data(), v.data(), width, b.data());
            EXPECT_EQ(a, b) << "width " << width << " layout " << layout;
        }
    }
}

}  // namespace
