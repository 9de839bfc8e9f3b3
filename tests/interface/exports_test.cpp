// The exported functions, the media object's intake and the renderer registry, as a host sees
// them (plus the public fields of the media object where an effect is not yet visible on
// screen).
#include "include/pavo.h"

#include "interface/module.h"
#include "interface/settings.h"
#include "media/media.h"
#include "video/render/video_renderer.h"

#include "support/debug_capture.h"
#include "support/raw_host.h"
#include "support/temp_registry.h"
#include "support/test_host.h"

#include <pavo_win32/testing.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int PavoHeaderCompilesAsC(void);

namespace {

TEST(PublicHeader, CompilesAsCWithTheSameLayout)
{
    EXPECT_EQ(PavoHeaderCompilesAsC(), PAVO_VIDEO_H264 + 1 + PAVO_AUDIO_PAYLOAD_OFFSET);
}

class ModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ModuleAttach(NULL); }
    void TearDown() override { ModuleDetach(); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

PAVO_HWND Window(uintptr_t n)
{
    return reinterpret_cast<PAVO_HWND>(n);
}

CMedia* AsMedia(PAVO_MEDIA h)
{
    return static_cast<CMedia*>(h);
}

// A video record with a payload of nDataLen bytes (allocated in full, so that a path that
// reads the payload reads memory of the record).
class VideoRecord {
public:
    explicit VideoRecord(uint32_t nCodec, uint32_t nDataLen = 16, uint32_t nWidth = 352, uint32_t nHeight = 240)
        : bytes_(sizeof(PAVO_VIDEO_FRAME) + nDataLen)
    {
        header().nCodecType = nCodec;
        header().nDataLen = nDataLen;
        header().nWidth = nWidth;
        header().nHeight = nHeight;
        header().nFrameType = 1;
    }
    PAVO_VIDEO_FRAME& header() { return *reinterpret_cast<PAVO_VIDEO_FRAME*>(bytes_.data()); }
    const void* get() const { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
};

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettingsCache();
        PavoTest_ResetDisplay();
        parent_ = CreateWindowExA(0, "static", "parent", WS_VISIBLE, 0, 0, 800, 600, NULL, NULL, NULL, NULL);
    }
    void TearDown() override
    {
        for (PAVO_MEDIA h : media_)
            Pavo_ReleaseMedia(h);
        EXPECT_EQ(RendererCount(), 0u);
        ResetSettingsCache();
        PavoTest_ResetDisplay();
    }
    // A visible child window of the parent, for a host's video window.
    PAVO_HWND ChildWindow(int x = 0, int y = 0, int w = 320, int h = 240)
    {
        return CreateWindowExA(0, "static", "channel", WS_CHILD | WS_VISIBLE, x, y, w, h, parent_, NULL, NULL,
                               NULL);
    }
    PAVO_MEDIA Make(TestHost& host, PAVO_HWND hRenderWnd)
    {
        PAVO_MEDIA h = Pavo_GetMedia(&host, hRenderWnd);
        if (h)
            media_.push_back(h);
        return h;
    }
    void Release(PAVO_MEDIA h)
    {
        Pavo_ReleaseMedia(h);
        for (auto it = media_.begin(); it != media_.end(); ++it)
            if (*it == h) {
                media_.erase(it);
                break;
            }
    }

    PAVO_MEDIA Make(TestHost& host) { return Make(host, parent_); }

    TempRegistry registry_;
    std::vector<PAVO_MEDIA> media_;
    HWND parent_ = NULL;
};

// ---- module reference count and the functions without a media object ----

TEST(Module, InitCountsUpExitCountsDownNeverBelowZero)
{
    while (ModuleRefCount() > 0)
        Pavo_ExitMedia();
    EXPECT_EQ(Pavo_InitMedia(), 1);
    EXPECT_EQ(Pavo_InitMedia(), 2);
    EXPECT_EQ(Pavo_InitMedia(), 3);
    Pavo_ExitMedia();
    Pavo_DecoderFree(0);   // zero: nothing
    EXPECT_EQ(ModuleRefCount(), 2);
    Pavo_DecoderFree(1);   // nonzero: as Pavo_ExitMedia
    Pavo_ExitMedia();
    EXPECT_EQ(ModuleRefCount(), 0);
    Pavo_ExitMedia();
    EXPECT_EQ(ModuleRefCount(), 0);
    EXPECT_EQ(Pavo_InitMedia(), 1);
    Pavo_ExitMedia();

    EXPECT_EQ(Pavo_DecoderInit(), 0);
    EXPECT_EQ(Pavo_DecoderPush(), 0);
    EXPECT_EQ(Pavo_DrawMediaBkgnd(nullptr), 0);
}

TEST(Module, LoadingOpensTheDecoderMutex)
{
    HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, "MUTEX_DECODER");
    ASSERT_NE(h, nullptr);
    CloseHandle(h);
}

TEST(Module, EveryExportAcceptsANullHandle)
{
    int32_t on = 7, x = 7, y = 7, w = 7, hgt = 7;
    EXPECT_EQ(Pavo_PushVideoData(nullptr, PAVO_PUSH_VIDEO_LOSS), 0);
    EXPECT_EQ(Pavo_GetMediaLong(nullptr, 3), 0);
    EXPECT_EQ(Pavo_GetMediaLong(nullptr, 0), 0);
    Pavo_SetMediaLong(nullptr, 0, 1);
    Pavo_GetClippingArea(nullptr, &on, &x, &y, &w, &hgt);
    EXPECT_EQ(on + x + y + w + hgt, 35);   // nothing written
    Pavo_SetClippingArea(nullptr, 1, 1, 1, 1, 1);
    Pavo_SetDigitalZoomArea(nullptr, 1, 1, 1, 1, 1);
    Pavo_SetAreaZoomArea(nullptr, 1, 1, 1, 1, 1);
    Pavo_OnSize(nullptr, 1, 1);
    PAVO_IV_RULE_BLOCK rules = {};
    Pavo_SetIVRule(nullptr, &rules);
    Pavo_SetDeinterlace(nullptr, 1);
    EXPECT_EQ(Pavo_GetDeinterlace(nullptr), 0);
    Pavo_SetDeblockingMode(nullptr, 1);
    EXPECT_EQ(Pavo_GetDeblockingMode(nullptr), 0u);
    Pavo_InitH264Image(nullptr);
    Pavo_ReleaseMedia(nullptr);
}

// ---- construction: the host's table and the renderer registry ----

TEST_F(MediaTest, ConstructionCallsTheHostAtPositions1_2_4And46Only)
{
    RawHost host;
    host.answers[1] = 0x5000;                 // the video window
    host.answers[4] = ZORP_MTYPE_SEARCH_NET;  // media type
    host.answers[46] = PAVO_SURFACE_YV12;     // surface type
    PAVO_MEDIA h = Pavo_GetMedia(host.AsHost(), Window(0x100));
    ASSERT_NE(h, nullptr);
    media_.push_back(h);
    // Constructor: 1 then 2; Pavo_GetMedia: 1, then 46 for the attach, then 4.
    EXPECT_EQ(host.calls, (std::vector<int>{1, 2, 1, 46, 4}));

    CMedia* pMedia = AsMedia(h);
    EXPECT_EQ(pMedia->m_hWnd, reinterpret_cast<HWND>(0x5000));
    EXPECT_EQ(pMedia->m_nMediaType, ZORP_MTYPE_SEARCH_NET);
    EXPECT_EQ(Pavo_GetMediaLong(h, PAVO_KEY_MEDIA_TYPE), ZORP_MTYPE_SEARCH_NET);
    EXPECT_EQ(pMedia->m_nSurfaceType, PAVO_SURFACE_YV12);
    EXPECT_EQ(pMedia->m_VideoDecoder.m_nSurfaceType, 2);
    EXPECT_EQ(pMedia->m_nCodecType, -1);
    for (COLORREF clr : pMedia->m_clrLabel)
        EXPECT_EQ(clr, 0x000A0000u);
}

TEST_F(MediaTest, DecoderSurfaceTypeKeeps1And2AndTurnsAnythingElseTo0)
{
    struct Case {
        int host, decoder;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {46, 0}};
    for (const Case& c : cases) {
        TestHost host(Window(0x2000), ZORP_MTYPE_LIVE, c.host);
        PAVO_MEDIA h = Make(host);
        EXPECT_EQ(AsMedia(h)->m_nSurfaceType, c.host);
        EXPECT_EQ(AsMedia(h)->m_VideoDecoder.m_nSurfaceType, c.decoder) << c.host;
        Release(h);
    }
}

TEST_F(MediaTest, MediaObjectsOfOneParentWindowShareARendererWithATileEach)
{
    TestHost hostA(Window(0x2001)), hostB(Window(0x2002)), hostC(Window(0x2003));
    PAVO_MEDIA a = Make(hostA, Window(0x100));
    PAVO_MEDIA b = Make(hostB, Window(0x100));
    PAVO_MEDIA c = Make(hostC, Window(0x200));
    CVideoRenderer* shared = AsMedia(a)->m_pVideoRenderer;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(AsMedia(b)->m_pVideoRenderer, shared);
    EXPECT_NE(AsMedia(c)->m_pVideoRenderer, shared);
    EXPECT_EQ(RendererCount(), 2u);
    EXPECT_EQ(shared->m_nRefCount, 2);
    EXPECT_EQ(AsMedia(a)->m_nChannel, 0);
    EXPECT_EQ(AsMedia(b)->m_nChannel, 1);
    EXPECT_EQ(shared->m_hChannelWnd[1], reinterpret_cast<HWND>(0x2002));

    Release(a);
    EXPECT_EQ(RendererCount(), 2u);
    EXPECT_EQ(shared->m_nRefCount, 1);
    Release(b);
    EXPECT_EQ(RendererCount(), 1u);   // the last reference removed it from the registry
    Release(c);
    EXPECT_EQ(RendererCount(), 0u);
}

TEST_F(MediaTest, WithoutAParentWindowEachMediaObjectHasARendererOfItsOwn)
{
    TestHost hostA, hostB;
    PAVO_MEDIA a = Make(hostA, nullptr);
    PAVO_MEDIA b = Make(hostB, nullptr);
    EXPECT_NE(AsMedia(a)->m_pVideoRenderer, AsMedia(b)->m_pVideoRenderer);
    EXPECT_EQ(AsMedia(a)->m_nChannel, 0);
    EXPECT_EQ(AsMedia(b)->m_nChannel, 0);
    EXPECT_EQ(RendererCount(), 2u);
}

TEST_F(MediaTest, The139thMediaObjectOfARendererGetsTile0AndNothingIsAdded)
{
    std::vector<std::unique_ptr<TestHost>> hosts;
    for (int i = 0; i < 139; ++i) {
        hosts.push_back(std::make_unique<TestHost>(Window(0x3000 + i)));
        ASSERT_NE(Make(*hosts.back(), Window(0x100)), nullptr);
    }
    CVideoRenderer* renderer = AsMedia(media_[0])->m_pVideoRenderer;
    EXPECT_EQ(AsMedia(media_[137])->m_nChannel, 137);
    EXPECT_EQ(AsMedia(media_[138])->m_nChannel, 0);
    EXPECT_EQ(renderer->m_nChannelCount, 138);
    EXPECT_EQ(renderer->m_hChannelWnd[0], reinterpret_cast<HWND>(0x3000));   // tile 0 kept its window
    EXPECT_EQ(renderer->m_nRefCount, 139);
}

// ---- media keys ----

TEST_F(MediaTest, MediaKeysReadAndWriteAsTabled)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    CMedia* pMedia = AsMedia(h);

    EXPECT_EQ(Pavo_GetMediaLong(h, 3), -1);
    EXPECT_EQ(static_cast<uint32_t>(Pavo_GetMediaLong(h, 3)), 0xFFFFFFFFu);
    for (int key : {4, 5, 7, 12, 13, 18, 19, 20, 21, 1000, -1})
        EXPECT_EQ(Pavo_GetMediaLong(h, key), -1) << key;

    // Key 0 keeps 0, 1 and 2 only (unsigned compare).
    Pavo_SetMediaLong(h, 0, 2);
    EXPECT_EQ(Pavo_GetMediaLong(h, 0), 2);
    Pavo_SetMediaLong(h, 0, 3);
    Pavo_SetMediaLong(h, 0, -1);
    EXPECT_EQ(Pavo_GetMediaLong(h, 0), 2);
    Pavo_SetMediaLong(h, 0, 0);
    EXPECT_EQ(Pavo_GetMediaLong(h, 0), 0);

    Pavo_SetMediaLong(h, 6, 16);
    EXPECT_EQ(Pavo_GetMediaLong(h, 6), 16);

    // Labels and their colours.
    Pavo_SetMediaLong(h, 7, reinterpret_cast<intptr_t>("Gate 1"));
    Pavo_SetMediaLong(h, 12, reinterpret_cast<intptr_t>("Lobby"));
    Pavo_SetMediaLong(h, 13, 0x00FF0000);
    Pavo_SetMediaLong(h, 18, 0x0000FF00);
    EXPECT_EQ(pMedia->m_strLabel[0], "Gate 1");
    EXPECT_EQ(pMedia->m_strLabel[5], "Lobby");
    EXPECT_EQ(pMedia->m_clrLabel[0], 0x00FF0000u);
    EXPECT_EQ(pMedia->m_clrLabel[5], 0x0000FF00u);
    Pavo_SetMediaLong(h, 7, 0);   // a null address clears the label
    EXPECT_EQ(pMedia->m_strLabel[0], "");

    // Unknown keys are ignored; key 19 does nothing.
    Pavo_SetMediaLong(h, 19, 5);
    Pavo_SetMediaLong(h, 99, 5);
    Pavo_SetMediaLong(h, 2, 0);   // a snapshot address of 0 is ignored
    EXPECT_EQ(Pavo_GetMediaLong(h, 6), 16);
}

TEST_F(MediaTest, ASnapshotFromKey2IsABitmapFileThatKey2Frees)
{
    TestHost host(ChildWindow());
    host.nHasPicture = 1;
    host.nNoPicture = 0;
    PAVO_MEDIA h = Make(host);
    CMedia* pMedia = AsMedia(h);
    CVideoRenderer* pRenderer = pMedia->m_pVideoRenderer;
    pRenderer->CheckTileSurface(pMedia->m_nChannel, 20, 4, 64, 48);

    host.calls.clear();
    DebugCapture capture;
    intptr_t snapshot = Pavo_GetMediaLong(h, PAVO_KEY_SNAPSHOT);
    ASSERT_NE(snapshot, 0);
    EXPECT_TRUE(capture.Contains("CMedia::GetMediaLong MJPEG TRUE\r\n"));
    EXPECT_EQ(host.calls, (std::vector<int>{9, 6}));
    const BYTE* dib = reinterpret_cast<const BYTE*>(snapshot);
    uint32_t width = 0;
    std::memcpy(&width, dib + 18, 4);
    EXPECT_EQ(dib[0], 'B');
    EXPECT_EQ(width, 16u);   // 20 cut to a multiple of 8
    Pavo_SetMediaLong(h, PAVO_KEY_SNAPSHOT, snapshot);   // freed; ASan checks it was the block

    host.nNoPicture = 1;
    snapshot = Pavo_GetMediaLong(h, PAVO_KEY_SNAPSHOT);
    ASSERT_NE(snapshot, 0);
    EXPECT_TRUE(capture.Contains("CMedia::GetMediaLong MJPEG FALSE\r\n"));
    EXPECT_EQ(reinterpret_cast<const BYTE*>(snapshot)[60], 0xD0);   // the empty grey tile
    Pavo_SetMediaLong(h, PAVO_KEY_SNAPSHOT, snapshot);
}

TEST_F(MediaTest, MediaKey1ClosesAndReopensTheDecoder)
{
    TestHost host(Window(0x2000), ZORP_MTYPE_LIVE, 7);
    PAVO_MEDIA h = Make(host);
    CMedia* pMedia = AsMedia(h);
    pMedia->m_nWidth = 640;
    pMedia->m_nHeight = 480;
    pMedia->m_VideoDecoder.m_nSource = 9;       // stands for an open MPEG-4 stream
    pMedia->m_VideoDecoder.m_nSurfaceType = 1;  // changed since the attach

    Pavo_SetMediaLong(h, 1, 0);
    EXPECT_EQ(Pavo_GetMediaLong(h, 1), 0);
    EXPECT_EQ(pMedia->m_nWidth, 640);
    EXPECT_EQ(pMedia->m_VideoDecoder.m_nSource, 9u);

    Pavo_SetMediaLong(h, 1, 5);
    EXPECT_EQ(Pavo_GetMediaLong(h, 1), 1);
    EXPECT_EQ(pMedia->m_nWidth, 0);
    EXPECT_EQ(pMedia->m_nHeight, 0);
    EXPECT_EQ(pMedia->m_VideoDecoder.m_nSource, 0u);     // closed
    EXPECT_EQ(pMedia->m_VideoDecoder.m_nSurfaceType, 0); // host's 7 -> 0
}

TEST_F(MediaTest, MediaKey20ReleasesTheTileAndForgetsThePicture)
{
    TestHost host(ChildWindow());
    PAVO_MEDIA h = Make(host);
    CMedia* pMedia = AsMedia(h);
    ASSERT_NE(pMedia->m_pVideoRenderer->m_pddsYuvBuffer[pMedia->m_nChannel], nullptr);
    pMedia->m_nWidth = 640;
    pMedia->m_pRGBBuffer = static_cast<BYTE*>(std::malloc(64));
    pMedia->m_nRGBBufferSize = 64;
    Pavo_SetMediaLong(h, 20, 0);
    EXPECT_EQ(pMedia->m_pVideoRenderer->m_pddsYuvBuffer[pMedia->m_nChannel], nullptr);
    EXPECT_EQ(pMedia->m_pVideoRenderer->m_pddsDCBuffer[pMedia->m_nChannel], nullptr);
    EXPECT_EQ(pMedia->m_nWidth, 0);
    EXPECT_EQ(pMedia->m_pRGBBuffer, nullptr);
    EXPECT_EQ(pMedia->m_nRGBBufferSize, 0);
}

// ---- geometry, picture options ----

TEST_F(MediaTest, GeometrySettersStoreAndTheGetterReturnsTheClippingArea)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    CMedia* pMedia = AsMedia(h);

    Pavo_SetClippingArea(h, 1, 25, 25, 50, 50);
    int32_t on = 0, x = 0, y = 0, w = 0, hgt = 0;
    Pavo_GetClippingArea(h, &on, &x, &y, &w, &hgt);
    EXPECT_EQ((std::vector<int>{on, x, y, w, hgt}), (std::vector<int>{1, 25, 25, 50, 50}));
    EXPECT_EQ(pMedia->m_rcClip.right, 75);

    Pavo_SetDigitalZoomArea(h, 1, 10, 20, 30, 40);
    EXPECT_EQ(pMedia->m_bDigitalZoom, 1);
    EXPECT_EQ(pMedia->m_rcZoom.left, 10);
    EXPECT_EQ(pMedia->m_rcZoom.bottom, 60);

    Pavo_SetAreaZoomArea(h, 2, -5, -5, 10, 10);   // stored as given, not validated
    EXPECT_EQ(pMedia->m_nAreaZoomMode, 2);
    EXPECT_EQ(pMedia->m_rcAreaZoom.left, -5);
    EXPECT_EQ(pMedia->m_rcAreaZoom.right, 5);

    EXPECT_EQ(pMedia->m_bNeedResize, 0);
    ASSERT_TRUE(WriteSettingDword(SETTING_SHOW_FPS, 23));
    Pavo_OnSize(h, 1, 1);
    EXPECT_EQ(pMedia->m_bNeedResize, 1);
    EXPECT_EQ(pMedia->m_nShowFPS, 23u);   // re-read by OnSize
}

TEST_F(MediaTest, DeinterlaceAndDeblockingModesAreStored)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    EXPECT_EQ(GetDeinterlaceTypeSetting(FALSE), 0x00010202u);   // the default, now cached
    ASSERT_TRUE(WriteSettingDword(SETTING_DEINTERLACE_TYPE, 0x10001));
    EXPECT_EQ(GetDeinterlaceTypeSetting(FALSE), 0x00010202u);
    Pavo_SetDeinterlace(h, 3);
    EXPECT_EQ(Pavo_GetDeinterlace(h), 3);
    EXPECT_EQ(GetDeinterlaceTypeSetting(FALSE), 0x10001u);      // re-read by SetDeinterlace

    EXPECT_EQ(Pavo_GetDeblockingMode(h), 0u);
    Pavo_SetDeblockingMode(h, 2);
    EXPECT_EQ(Pavo_GetDeblockingMode(h), 2u);
    EXPECT_EQ(AsMedia(h)->m_VideoDecoder.m_bDeblockingChanged, 1u);
    Pavo_InitH264Image(h);
}

TEST_F(MediaTest, ConstructionReadsTheOverlaySettings)
{
    ASSERT_TRUE(WriteSettingDword(SETTING_SHOW_FPS, 15));
    ASSERT_TRUE(WriteSettingDword(SETTING_SHOW_TIME, 1));
    ASSERT_TRUE(WriteSettingDword(SETTING_INTERLACE_RENDER, 1));
    TestHost host;
    PAVO_MEDIA h = Make(host);
    EXPECT_EQ(AsMedia(h)->m_nShowFPS, 15u);
    EXPECT_EQ(AsMedia(h)->m_nShowTime, 1u);
    EXPECT_EQ(AsMedia(h)->m_nInterlaceRender, 1u);
}

// ---- intelligent-video rules ----

PAVO_IV_RULE_BLOCK LineRule(std::initializer_list<std::pair<int, int>> points, int dirFlags[4])
{
    PAVO_IV_RULE_BLOCK block = {};
    block.nLineCount = 1;
    block.bEnable = 1;
    PAVO_IV_RULE& rule = block.rules[0];
    for (int k = 0; k < 4; ++k)
        rule.nDirFlag[k] = dirFlags[k];
    for (const auto& p : points) {
        rule.x[rule.nPoints] = p.first;
        rule.y[rule.nPoints] = p.second;
        ++rule.nPoints;
    }
    return block;
}

TEST_F(MediaTest, ALineRuleWith3PointsGives2ArrowsAtTheSegmentMiddles)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    int flags[4] = {1, 1, 0, 0};   // highest set flag: 1
    PAVO_IV_RULE_BLOCK block = LineRule({{100, 100}, {200, 100}, {200, 200}}, flags);
    Pavo_SetIVRule(h, &block);
    std::vector<_sARROW_POINT> arrows = AsMedia(h)->GetArrows();
    ASSERT_EQ(arrows.size(), 2u);

    // Segment 1 runs along +x from (100,100) to (200,100): the middle is (150,100), the normal
    // points along +y, so the shaft runs from (150,80) to (150,120).
    EXPECT_EQ(arrows[0].nDirection, 1);
    EXPECT_EQ(arrows[0].p0.x, 150);
    EXPECT_EQ(arrows[0].p0.y, 80);
    EXPECT_EQ(arrows[0].p1.x, 150);
    EXPECT_EQ(arrows[0].p1.y, 120);
    // Head at p0: 6 units along n rotated by -30 and +30 degrees: (3, 5.196) and (-3, 5.196).
    EXPECT_EQ(arrows[0].h0a.x, 153);
    EXPECT_EQ(arrows[0].h0a.y, 85);
    EXPECT_EQ(arrows[0].h0b.x, 147);
    EXPECT_EQ(arrows[0].h0b.y, 85);
    // Head at p1: n rotated by -150 and +150 degrees: (3, -5.196) and (-3, -5.196); the
    // integer part of value + 0.5 gives 153 and 147 for x, 115 (114.8) for y.
    EXPECT_EQ(arrows[0].h1a.x, 153);
    EXPECT_EQ(arrows[0].h1a.y, 115);
    EXPECT_EQ(arrows[0].h1b.x, 147);
    EXPECT_EQ(arrows[0].h1b.y, 115);

    // Segment 2 runs along +y from (200,100) to (200,200): middle (200,150), normal along -x.
    EXPECT_EQ(arrows[1].nDirection, 1);
    EXPECT_EQ(arrows[1].p0.x, 220);
    EXPECT_EQ(arrows[1].p0.y, 150);
    EXPECT_EQ(arrows[1].p1.x, 180);
    EXPECT_EQ(arrows[1].p1.y, 150);
}

TEST_F(MediaTest, ArrowDirectionIsTheHighestSetFlagAndShaftOnlyWithNone)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    struct Case {
        int flags[4];
        int direction;
    } cases[] = {
        {{1, 0, 0, 0}, 0}, {{0, 1, 0, 0}, 1}, {{1, 1, 1, 0}, 2}, {{0, 0, 0, 5}, 3}, {{0, 0, 0, 0}, 3},
    };
    for (Case& c : cases) {
        PAVO_IV_RULE_BLOCK block = LineRule({{0, 0}, {10, 0}}, c.flags);
        Pavo_SetIVRule(h, &block);
        std::vector<_sARROW_POINT> arrows = AsMedia(h)->GetArrows();
        ASSERT_EQ(arrows.size(), 1u);
        EXPECT_EQ(arrows[0].nDirection, c.direction);
    }
}

TEST_F(MediaTest, RuleBlocksOutsideTheirRecordsReachNothingBeyondTheBlock)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    int flags[4] = {1, 0, 0, 0};
    PAVO_IV_RULE_BLOCK block = LineRule({{0, 0}, {10, 0}, {10, 0}, {20, 5}}, flags);
    // A zero-length segment has no direction: it gives no arrow.
    Pavo_SetIVRule(h, &block);
    EXPECT_EQ(AsMedia(h)->GetArrows().size(), 2u);

    // Counts beyond the three line records and the eleven points are cut to them.
    block.nLineCount = 1000;
    block.rules[0].nPoints = 1000;
    Pavo_SetIVRule(h, &block);
    EXPECT_EQ(AsMedia(h)->GetArrows().size(), 3u);   // 11 points; the rest of record 0 are (0,0)

    block.nLineCount = -3;
    Pavo_SetIVRule(h, &block);
    EXPECT_TRUE(AsMedia(h)->GetArrows().empty());
    EXPECT_EQ(std::memcmp(&AsMedia(h)->m_IVRule, &block, sizeof block), 0);   // the copy is kept
}

TEST(Arrow, ExtremeCoordinatesSaturateInsteadOfOverflowing)
{
    _sARROW_POINT arrow;
    ASSERT_TRUE(BuildArrow(INT32_MIN, 0, INT32_MAX, 0, 0, &arrow));
    EXPECT_EQ(arrow.p0.x, 0);
    // A vertical segment at the right edge of the range: the shaft's ends lie 20 units either
    // side of it, one of them beyond what a LONG holds.
    ASSERT_TRUE(BuildArrow(INT32_MAX, 0, INT32_MAX, 10, 0, &arrow));
    EXPECT_EQ(arrow.p0.x, INT32_MAX);
    EXPECT_EQ(arrow.p0.y, 5);
    EXPECT_FALSE(BuildArrow(5, 5, 5, 5, 0, &arrow));
}

// ---- frame intake ----

TEST_F(MediaTest, RecordChecksAcceptPayloadsOf1To0x1800000Bytes)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    CMedia* pMedia = AsMedia(h);
    struct Case {
        uint32_t nDataLen;
        bool accepted;
    } cases[] = {{0, false}, {1, true}, {0x1800000, true}, {0x1800001, false}, {0xFFFFFFFF, false}};
    for (const Case& c : cases) {
        // Only the accepted lengths get their payload in full; the record block of a refused
        // one is never read past its header.
        VideoRecord record(PAVO_VIDEO_MP4V, c.accepted ? c.nDataLen : 4);
        record.header().nDataLen = c.nDataLen;
        record.header().nWidth = 704;
        Pavo_SetMediaLong(h, 0, 2);
        pMedia->m_nFrameWidth = 0;
        EXPECT_EQ(Pavo_PushVideoData(h, record.get()), 0);
        EXPECT_EQ(Pavo_GetMediaLong(h, 0), c.accepted ? 0 : 2) << c.nDataLen;
        EXPECT_EQ(pMedia->m_nFrameWidth, c.accepted ? 704 : 0) << c.nDataLen;
    }
}

TEST_F(MediaTest, AcceptedRecordsStoreTheStatisticsHalvesAndResetKeys0And1)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    CMedia* pMedia = AsMedia(h);
    VideoRecord record(PAVO_VIDEO_MP4V, 16, 640, 480);
    record.header().nStatM_L = 0x00070003;      // M(3) L(7)
    record.header().nStatRcv_BW = 0x01F40064;   // Rcv(100) BW(500)
    Pavo_SetMediaLong(h, 0, 1);
    Pavo_SetMediaLong(h, 1, 1);
    Pavo_PushVideoData(h, record.get());
    EXPECT_EQ(pMedia->m_nStatM, 3);
    EXPECT_EQ(pMedia->m_nStatL, 7);
    EXPECT_EQ(pMedia->m_nStatRcv, 100);
    EXPECT_EQ(pMedia->m_nStatBW, 500);
    EXPECT_EQ(Pavo_GetMediaLong(h, 0), 0);
    EXPECT_EQ(Pavo_GetMediaLong(h, 1), 0);
    EXPECT_EQ(pMedia->m_nFrameWidth, 640);
    EXPECT_EQ(pMedia->m_nFrameHeight, 480);
}

TEST_F(MediaTest, ARecordWithoutVideoIsNotDecoded)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    VideoRecord record(PAVO_VIDEO_MP4V);
    record.header().nNoVideo = 1;
    record.header().nFrameNo = 5;
    Pavo_SetMediaLong(h, 0, 2);
    EXPECT_EQ(Pavo_PushVideoData(h, record.get()), 0);
    EXPECT_EQ(Pavo_GetMediaLong(h, 0), 2);
    EXPECT_EQ(AsMedia(h)->m_nCodecType, -1);
    EXPECT_EQ(AsMedia(h)->m_nLastFrameNo, 0u);
}

TEST_F(MediaTest, ACodecChangeClosesTheDecoderBeforeTheNextRecord)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    CMedia* pMedia = AsMedia(h);
    VideoRecord mpeg4(PAVO_VIDEO_MP4V), jpeg(PAVO_VIDEO_JPEG);

    Pavo_PushVideoData(h, mpeg4.get());
    EXPECT_EQ(pMedia->m_nCodecType, PAVO_VIDEO_MP4V);
    pMedia->m_VideoDecoder.m_nSource = 9;   // stands for an open stream
    Pavo_PushVideoData(h, mpeg4.get());
    EXPECT_EQ(pMedia->m_VideoDecoder.m_nSource, 9u);   // same codec: left open
    Pavo_PushVideoData(h, jpeg.get());
    EXPECT_EQ(pMedia->m_nCodecType, PAVO_VIDEO_JPEG);
    EXPECT_EQ(pMedia->m_VideoDecoder.m_nSource, 0u);   // closed by the change
}

TEST_F(MediaTest, ControlCodesAreNeverReadAsRecords)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    // Every value too small to be a record's address: listed codes act, the rest do nothing.
    for (uintptr_t code : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 100u, 0xFFFFu})
        EXPECT_EQ(Pavo_PushVideoData(h, reinterpret_cast<const void*>(code)), 0) << code;
    EXPECT_EQ(AsMedia(h)->m_nCodecType, -1);
}

TEST_F(MediaTest, DispatchByCodecCode)
{
    // Which path a record took shows in what the path stores before it decodes: the JPEG
    // path takes the record's size at once; the MPEG-4 family and H.264 paths run the frame
    // continuity check; the PENTA path does neither.
    enum Path { JPEG, MPEG4, H264, PENTA };
    struct Case {
        uint32_t code;
        Path path;
    } cases[] = {
        {1, JPEG}, {2, JPEG}, {4, MPEG4}, {8, MPEG4}, {16, PENTA}, {32, MPEG4}, {64, H264},
        {128, MPEG4}, {0, MPEG4}, {3, MPEG4}, {0x80000000u, MPEG4},
    };
    for (const Case& c : cases) {
        TestHost host;
        PAVO_MEDIA h = Make(host);
        CMedia* pMedia = AsMedia(h);
        VideoRecord record(c.code, 16, 320, 200);
        record.header().nFrameNo = 77;
        record.header().nFrameType = 1;
        Pavo_PushVideoData(h, record.get());
        const bool continuity = pMedia->m_nLastFrameNo == 77;
        const bool tookSize = pMedia->m_nWidth == 320 && pMedia->m_nHeight == 200;
        EXPECT_EQ(continuity, c.path == MPEG4 || c.path == H264) << c.code;
        EXPECT_EQ(tookSize, c.path == JPEG) << c.code;
        EXPECT_EQ(pMedia->m_nCodecType, static_cast<LONG>(c.code));

        // H.264 is not decoded for a tile index of 131 or more; the MPEG-4 family is.
        pMedia->m_nChannel = 131;
        pMedia->m_nLastFrameNo = 0;
        Pavo_PushVideoData(h, record.get());
        EXPECT_EQ(pMedia->m_nLastFrameNo == 77, c.path == MPEG4) << c.code;
        pMedia->m_nChannel = 0;
        Release(h);
    }
}

TEST_F(MediaTest, FrameContinuityWaitsForAKeyFrameAfterALoss)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    CMedia* pMedia = AsMedia(h);
    VideoRecord record(PAVO_VIDEO_H264);
    struct Step {
        uint32_t frameNo, frameType, lastAfter;
    } steps[] = {
        {10, 1, 10}, {12, 2, 10},   // 12 after 10 is a loss
        {11, 2, 11}, {11, 2, 11},   // the next one, then the same again
        {10, 2, 11},                // going back is a loss too (the difference is unsigned)
        {40, 1, 40},                // a key frame is always accepted
        {0, 2, 40}, {41, 2, 41},
    };
    for (const Step& s : steps) {
        record.header().nFrameNo = s.frameNo;
        record.header().nFrameType = s.frameType;
        Pavo_PushVideoData(h, record.get());
        EXPECT_EQ(pMedia->m_nLastFrameNo, s.lastAfter) << s.frameNo;
    }
    // Wrap-around: 0xFFFFFFFF to 0 is the next frame.
    pMedia->m_nLastFrameNo = 0xFFFFFFFF;
    record.header().nFrameNo = 0;
    Pavo_PushVideoData(h, record.get());
    EXPECT_EQ(pMedia->m_nLastFrameNo, 0u);
}

TEST_F(MediaTest, AJpegRecordWithoutASizeTracesTheWrongSizeLine)
{
    TestHost host;
    PAVO_MEDIA h = Make(host);
    VideoRecord record(PAVO_VIDEO_JPEG, 16, 0, 240);
    DebugCapture capture;
    Pavo_PushVideoData(h, record.get());
    EXPECT_TRUE(capture.Contains("CMedia::DrawJpgImage - fail - wrong width [0] height [240] \r\n"));
}

TEST_F(MediaTest, StatusTextsFollowTheCodeAndTheMediaType)
{
    // What a status push leaves in the window, as pixels.
    auto shown = [&](int nMediaType, const void* push) {
        TestHost host(ChildWindow(10, 10, 200, 120), nMediaType);
        PAVO_MEDIA h = Make(host);
        // The first push meets the tile's 1 x 1 surfaces: its presentation fails on the
        // rectangle and re-creates the view surfaces at the window's size for the next one.
        Pavo_PushVideoData(h, push);
        Pavo_PushVideoData(h, push);
        EXPECT_EQ(AsMedia(h)->m_bStatusShown, 1);
        std::vector<COLORREF> pixels(200 * 120);
        EXPECT_TRUE(PavoTest_ReadWindowPixels(static_cast<HWND>(host.hWnd), pixels.data(), 200 * 120));
        Release(h);
        DestroyWindow(static_cast<HWND>(host.hWnd));
        return pixels;
    };
    VideoRecord noVideo(PAVO_VIDEO_MP4V);
    noVideo.header().nNoVideo = 1;

    const auto videoLoss = shown(ZORP_MTYPE_LIVE, PAVO_PUSH_VIDEO_LOSS);
    const auto liveRecord = shown(ZORP_MTYPE_LIVE, noVideo.get());
    const auto searchRecord = shown(ZORP_MTYPE_SEARCH_NET, noVideo.get());
    const auto noData = shown(ZORP_MTYPE_LIVE, PAVO_PUSH_NO_DATA);
    const auto disconnect = shown(ZORP_MTYPE_LIVE, PAVO_PUSH_DEVICE_DISCONNECT);
    const auto blank = shown(ZORP_MTYPE_LIVE, PAVO_PUSH_BLANK);
    const auto blankAlt = shown(ZORP_MTYPE_LIVE, PAVO_PUSH_BLANK_ALT);

    EXPECT_EQ(liveRecord, videoLoss);     // "Video Loss" on a live channel
    EXPECT_EQ(searchRecord, noData);      // "No Data" on a search channel
    EXPECT_NE(videoLoss, noData);
    EXPECT_NE(disconnect, videoLoss);
    EXPECT_EQ(blank, blankAlt);
    int grey = 0;
    for (COLORREF c : blank)
        grey += c == RGB(0xD0, 0xD0, 0xD0);
    EXPECT_EQ(grey, 200 * 120);           // the background alone, no text
}

TEST_F(MediaTest, NoStatusIsDrawnIntoAHiddenWindow)
{
    TestHost host(CreateWindowExA(0, "static", "hidden", WS_CHILD, 0, 0, 100, 100, parent_, NULL, NULL, NULL));
    PAVO_MEDIA h = Make(host);
    Pavo_PushVideoData(h, PAVO_PUSH_VIDEO_LOSS);
    EXPECT_EQ(AsMedia(h)->m_bStatusShown, 0);
}

TEST_F(MediaTest, CodecNamesTakeTheLowestKnownBit)
{
    EXPECT_STREQ(VideoCodecName(1), "JPEG");
    EXPECT_STREQ(VideoCodecName(2), "MJPEG");
    EXPECT_STREQ(VideoCodecName(3), "JPEG");
    EXPECT_STREQ(VideoCodecName(4), "MP4V");
    EXPECT_STREQ(VideoCodecName(8), "MP4V_ASP");
    EXPECT_STREQ(VideoCodecName(16), "PENTA");
    EXPECT_STREQ(VideoCodecName(32 | 64), "DIDA");
    EXPECT_STREQ(VideoCodecName(64), "H.264");
    EXPECT_STREQ(VideoCodecName(128), "unknown");
    EXPECT_STREQ(VideoCodecName(0), "unknown");
}

}  // namespace
