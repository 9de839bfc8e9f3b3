// CVideoRenderer on the platform layer's DirectDraw: tiles, drawing, presentation, recovery,
// deinterlacing and bitmaps.
#include "video/render/pixel_ops.h"
#include "video/render/video_renderer.h"

#include "support/debug_capture.h"

#include <pavo_win32/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A renderer made the way media objects make one, released through Release.
struct RendererDeleter {
    // Calls Release until the count reaches zero, so the unique_ptr frees the renderer however
    // many references it holds at the end of the test.
    void operator()(CVideoRenderer* p) const
    {
        while (p->Release() > 0) {
        }
    }
};
using RendererPtr = std::unique_ptr<CVideoRenderer, RendererDeleter>;

// Each test starts from a reset display and version 0 with a visible 800 x 600 top-level window,
// and every tile window is its child. TearDown releases the renderer before it resets the display
// and version, so the next test starts from the same state.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PavoTest_ResetDisplay();
        // Version 0 is the state the tests that never set a version run under, including the one
        // that expects the second layer in video memory.
        PavoTest_SetVersion(0);
        parent_ = CreateWindowExA(0, "static", "parent", WS_VISIBLE, 0, 0, 800, 600, NULL, NULL, NULL, NULL);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override
    {
        // Runs RendererDeleter, so the renderer's surfaces are released while the display they
        // were made on is still in place.
        renderer_.reset();
        PavoTest_ResetDisplay();
        PavoTest_SetVersion(0);
    }

    // Tile windows are children of parent_, so they are placed relative to it and disappear with
    // it.
    HWND Child(int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE)
    {
        return CreateWindowExA(0, "static", "tile", style, x, y, w, h, parent_, NULL, NULL, NULL);
    }

    // Replacing renderer_ releases any renderer made earlier in the same test, so loops that call
    // this once per case hold only one renderer at a time.
    CVideoRenderer* MakeRenderer()
    {
        renderer_.reset(new CVideoRenderer);
        EXPECT_TRUE(renderer_->InitDirectDraw(parent_, 1920, 1080, 0));
        return renderer_.get();
    }

    // A 320 x 240 tile window in the parent, its tile added and its surfaces made for a picture
    // of nSrcWidth x nSrcHeight.
    int AddTile(CVideoRenderer* r, int nSrcWidth, int nSrcHeight, int nSurfaceType = 0)
    {
        // The first check of a new tile re-creates its surfaces and returns false, as the 1 x 1
        // test shows, so the result is ignored; afterwards the surfaces exist at the asked sizes.
        const int tile = r->AddChannel(Child(0, 0, 320, 240), nSurfaceType);
        r->CheckTileSurface(tile, nSrcWidth, nSrcHeight, 320, 240);
        return tile;
    }

    // Fills a surface through Lock with value(x, y) as 32-bit pixels.
    template <typename F>
    static void Fill32(IDirectDrawSurface7* surface, F value)
    {
        // Writes 4 bytes per pixel at lPitch per row, so it is only meaningful on 32-bit surfaces;
        // an ASSERT failure here returns from this helper, not from the test.
        DDSURFACEDESC2 ddsd = {};
        ddsd.dwSize = sizeof ddsd;
        ASSERT_EQ(surface->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL), DD_OK);
        for (DWORD y = 0; y < ddsd.dwHeight; ++y)
            for (DWORD x = 0; x < ddsd.dwWidth; ++x) {
                uint32_t v = value(x, y);
                std::memcpy(static_cast<BYTE*>(ddsd.lpSurface) + y * ddsd.lPitch + 4 * x, &v, 4);
            }
        ASSERT_EQ(surface->Unlock(NULL), DD_OK);
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
    static uint32_t Pixel32(IDirectDrawSurface7* surface, int x, int y)
    {
        DDSURFACEDESC2 ddsd = {};
        ddsd.dwSize = sizeof ddsd;
        EXPECT_EQ(surface->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL), DD_OK);
        uint32_t v = 0;
        std::memcpy(&v, static_cast<BYTE*>(ddsd.lpSurface) + y * ddsd.lPitch + 4 * x, 4);
        surface->Unlock(NULL);
        return v;
    }

    HWND parent_ = NULL;
    RendererPtr renderer_;
};

// ---- set-up ----

TEST_F(RendererTest, DisplayFormatsGiveTheirPixelFormatCodes)
{
    // Each display mode maps to a pixel format code and a surface fourcc; the palette mode has no
    // format code but still reports the BGRA fourcc.
    struct Case {
        int mode;
        LONG code;
        DWORD fourcc;
    } cases[] = {
        {PAVO_DISPLAY_RGB32, PIXEL_FORMAT_RGB32, MAKEFOURCC('B', 'G', 'R', 'A')},
        {PAVO_DISPLAY_RGB565, PIXEL_FORMAT_RGB565, MAKEFOURCC('R', '5', '6', '5')},
        {PAVO_DISPLAY_RGB555, PIXEL_FORMAT_RGB555, MAKEFOURCC('R', '5', '5', '5')},
        {PAVO_DISPLAY_RGB24, PIXEL_FORMAT_RGB24, MAKEFOURCC('B', 'G', 'R', '3')},
        {PAVO_DISPLAY_PAL8, PIXEL_FORMAT_UNKNOWN, MAKEFOURCC('B', 'G', 'R', 'A')},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PavoTest_SetDisplayMode(1024, 768, c.mode));
        CVideoRenderer* r = MakeRenderer();
        EXPECT_EQ(r->m_nPixelFormat, c.code) << c.mode;
        EXPECT_EQ(r->GetSurfaceFormat(), c.fourcc) << c.mode;
    }
}

TEST_F(RendererTest, InitDirectDrawTracesEachFailureAndFallsBackForThePrimary)
{
    struct Case {
        std::vector<const char*> failures;
        BOOL result;
        const char* trace;
    } cases[] = {
        {{"DirectDrawCreateEx"}, FALSE, "FAILED(hr = DirectDrawCreateEx(NULL, (VOID**)&m_pDD, IID_IDirectDraw7, NULL))"},
        {{"SetCooperativeLevel"}, FALSE,
         "FAILED(hr = m_pDD->SetCooperativeLevel(hWnd, DDSCL_NORMAL|DDSCL_MULTITHREADED))"},
        {{"CreateSurface"}, TRUE, "(FAILED(hr = m_pDD->CreateSurface(&ddsd, &m_pddsFrontBuffer, NULL))"},
        {{"CreateSurface", "CreateSurface"}, FALSE,
         "(FAILED(hr = m_pDD->CreateSurface(&ddsd, &m_pddsFrontBuffer, NULL)) SYSTEM MEMORY"},
        {{"CreateClipper"}, FALSE, "(FAILED(hr = m_pDD->CreateClipper(0, &pcClipper, NULL))"},
        {{"SetHWnd"}, FALSE, "(FAILED(hr = pcClipper->SetHWnd(0, hWnd))"},
        {{"SetClipper"}, FALSE, "(FAILED(hr = m_pddsFrontBuffer->SetClipper(pcClipper))"},
    };
    for (const Case& c : cases) {
        // A name listed twice fails two successive calls of that name, here the first primary
        // surface and the retry after it.
        for (const char* op : c.failures)
            PavoTest_FailNextDirectDrawCall(op, DDERR_GENERIC);
        // The capture is made before the renderer so that InitDirectDraw's traces land in it.
        DebugCapture capture;
        renderer_.reset(new CVideoRenderer);
        EXPECT_EQ(renderer_->InitDirectDraw(parent_, 1920, 1080, 0), c.result) << c.trace;
        EXPECT_TRUE(capture.Contains(std::string(c.trace) + "\r\n")) << c.trace;
        // Failures still queued, because init stopped before reaching them, would otherwise hit
        // the next case.
        PavoTest_ClearDirectDrawFailures();
    }
    // The fallback primary is asked for with PRIMARYSURFACE alone.
    PavoTest_FailNextDirectDrawCall("CreateSurface", DDERR_OUTOFVIDEOMEMORY);
    CVideoRenderer* r = MakeRenderer();
    DDSURFACEDESC2 ddsd = {};
    ddsd.dwSize = sizeof ddsd;
    ASSERT_EQ(r->m_pddsFrontBuffer->GetSurfaceDesc(&ddsd), DD_OK);
    EXPECT_TRUE(ddsd.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE);
}

// The version word holds the major version in the low byte and the minor in the high byte, as
// GetVersion packs it: 0x0105 is 5.1, 0x0106 is 6.1. The 6.1 and 6.2 rows put the second layer in
// video memory; 5.1, 6.0 and 10.0 put it in system memory.
TEST_F(RendererTest, WindowsVersionRowsChooseWhereTheSecondLayerLives)
{
    struct Case {
        DWORD version;
        const char* trace;
        DWORD vramCaps;
    } cases[] = {
        {0x0105, "GetVersion XP or 2000", DDSCAPS_SYSTEMMEMORY},
        {0x0006, "GetVersion Vista", DDSCAPS_SYSTEMMEMORY},
        {0x0106, "GetVersion Windows 7", DDSCAPS_VIDEOMEMORY},
        {0x0206, "GetVersion Windows 7", DDSCAPS_VIDEOMEMORY},
        {0x000A, "GetVersion XP or 2000", DDSCAPS_SYSTEMMEMORY},   // 10.0 reports as 5.x does
    };
    for (const Case& c : cases) {
        PavoTest_SetVersion(c.version);
        DebugCapture capture;
        CVideoRenderer* r = MakeRenderer();
        EXPECT_TRUE(capture.Contains(std::string(c.trace) + "\r\n")) << c.version;
        int tile = AddTile(r, 64, 48);
        DDSURFACEDESC2 ddsd = {};
        ddsd.dwSize = sizeof ddsd;
        // m_pddsDCBufferSubVram is the layer whose memory class depends on the version row chosen
        // at init.
        ASSERT_EQ(r->m_pddsDCBufferSubVram[tile]->GetSurfaceDesc(&ddsd), DD_OK);
        EXPECT_TRUE(ddsd.ddsCaps.dwCaps & c.vramCaps) << c.version;
    }
}

// ---- tiles ----

TEST_F(RendererTest, ANewTileIs1x1UntilTheFirstCheckRecreatesIt)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = r->AddChannel(Child(0, 0, 320, 240), 0);
    EXPECT_EQ(tile, 0);
    EXPECT_EQ(r->m_YuvBufSize[0].cx, 1);
    EXPECT_EQ(r->m_DCBufSize[0].cy, 1);
    ASSERT_NE(r->m_pddsDCBufferSubVram[0], nullptr);

    // A check that re-creates anything returns false, so the caller skips drawing the frame it was
    // called for.
    EXPECT_FALSE(r->CheckTileSurface(0, 704, 480, 320, 240));   // re-created: this frame is skipped
    EXPECT_EQ(r->m_YuvBufSize[0].cx, 704);
    EXPECT_EQ(r->m_DCBufSize[0].cx, 320);
    IDirectDrawSurface7* picture = r->m_pddsYuvBuffer[0];
    IDirectDrawSurface7* view = r->m_pddsDCBuffer[0];
    // Equal sizes mean nothing is re-created, so the pointers taken above must stay the same.
    EXPECT_TRUE(r->CheckTileSurface(0, 704, 480, 320, 240));
    EXPECT_EQ(r->m_pddsYuvBuffer[0], picture);   // nothing created the second time
    EXPECT_EQ(r->m_pddsDCBuffer[0], view);

    // The picture surface starts grey, the overlay layers on the colour key.
    EXPECT_EQ(Pixel32(r->m_pddsYuvBuffer[0], 5, 5) & 0xFFFFFF, RENDERER_GREY);
    // The view surface starts grey too, while the overlay layer is filled with the colour key so
    // that it adds nothing until something is drawn on it.
    EXPECT_EQ(Pixel32(r->m_pddsDCBuffer[0], 5, 5) & 0xFFFFFF, RENDERER_GREY);
    EXPECT_EQ(Pixel32(r->m_pddsDCBufferSub[0], 5, 5) & 0xFFFFFF, RENDERER_COLOUR_KEY);
}

// The picture side follows the source size and the view side follows the view size; changing one
// must leave the other's surfaces, and the overlay's pixels, in place.
TEST_F(RendererTest, PictureAndViewSidesAreRecreatedIndependently)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 704, 480);
    // Overlay content survives a change of the picture size alone.
    Fill32(r->m_pddsDCBufferSub[tile], [](DWORD, DWORD) { return 0x00123456u; });
    IDirectDrawSurface7* view = r->m_pddsDCBuffer[tile];
    // False even though only the picture changed, since any re-creation skips the frame.
    EXPECT_FALSE(r->CheckTileSurface(tile, 352, 240, 320, 240));
    EXPECT_EQ(r->m_pddsDCBuffer[tile], view);
    EXPECT_EQ(Pixel32(r->m_pddsDCBufferSub[tile], 1, 1), 0x00123456u);

    IDirectDrawSurface7* picture = r->m_pddsYuvBuffer[tile];
    // A view-only change from 320 to 640 keeps the picture surface and records the new view width.
    EXPECT_FALSE(r->CheckTileSurface(tile, 352, 240, 640, 480));
    EXPECT_EQ(r->m_pddsYuvBuffer[tile], picture);
    EXPECT_EQ(r->m_DCBufSize[tile].cx, 640);
}

TEST_F(RendererTest, ZeroSizesReleaseTheirSideOnly)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 704, 480);
    {
        DebugCapture capture;
        // A zero source width releases only the picture surface, zeroes its recorded size and
        // fails with the exact trace below.
        EXPECT_FALSE(r->CreateTileSurface(tile, 0, 480, 320, 240));
        EXPECT_TRUE(capture.Contains("CVideoRenderer::CreateTileSurface Failed - nSrcWidth == 0 nChannel(a0)\r\n"));
        EXPECT_EQ(r->m_pddsYuvBuffer[tile], nullptr);
        EXPECT_EQ(r->m_YuvBufSize[tile].cx, 0);
        EXPECT_NE(r->m_pddsDCBuffer[tile], nullptr);
    }
    {
        DebugCapture capture;
        // A zero view width releases all three view-side surfaces and leaves the picture surface
        // alone.
        EXPECT_FALSE(r->CreateTileSurface(tile, 704, 480, 0, 240));
        EXPECT_TRUE(capture.Contains("CVideoRenderer::CreateTileSurface Failed - nViewWidth == 0 nChannel(a0)\r\n"));
        EXPECT_NE(r->m_pddsYuvBuffer[tile], nullptr);
        EXPECT_EQ(r->m_pddsDCBuffer[tile], nullptr);
        EXPECT_EQ(r->m_pddsDCBufferSub[tile], nullptr);
        EXPECT_EQ(r->m_pddsDCBufferSubVram[tile], nullptr);
        EXPECT_EQ(r->m_DCBufSize[tile].cx, 0);
    }
}

// A failed picture surface has no fallback, so the tile stays incomplete. One failed view surface
// is retried and the tile completes. Two failures also fail the retry, which traces under
// CreateTileSurface2.
TEST_F(RendererTest, SurfaceCreationFailuresAreTracedAndRetriedWhereAFallbackExists)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 64, 48);
    struct Case {
        int failures;      // CreateSurface calls failed, from the first one this check makes
        int srcWidth, viewWidth;
        const char* trace;
        bool complete;     // the tile's surfaces are all there afterwards
    } cases[] = {
        {1, 96, 320, "CVideoRenderer::CreateTileSurface Failed - m_pddsYuvBuffer : nChannel(a0)", false},
        {1, 96, 330, "CVideoRenderer::CreateTileSurface Failed - m_pddsDCBuffer : nChannel(a0)", true},
        {2, 96, 340, "CVideoRenderer::CreateTileSurface2 Failed - m_pddsDCBuffer : nChannel(a0)", false},
    };
    for (const Case& c : cases) {
        // Settling the picture at srcWidth first means the next check re-creates only the side a
        // case is aimed at; 96 differs from AddTile's 64, so the first case's settle re-creates
        // too.
        r->CheckTileSurface(tile, c.srcWidth, 48, 320, 240);   // picture side settled first
        for (int i = 0; i < c.failures; ++i)
            PavoTest_FailNextDirectDrawCall("CreateSurface", DDERR_OUTOFMEMORY);
        DebugCapture capture;
        // A failed picture surface is asked for at a new size; the view cases keep the picture.
        r->CheckTileSurface(tile, c.viewWidth == 320 ? c.srcWidth + 8 : c.srcWidth, 48, c.viewWidth, 240);
        EXPECT_TRUE(capture.Contains(std::string(c.trace) + "\r\n")) << c.trace;
        const bool complete = r->m_pddsYuvBuffer[tile] && r->m_pddsDCBuffer[tile] && r->m_pddsDCBufferSub[tile] &&
                              r->m_pddsDCBufferSubVram[tile];
        EXPECT_EQ(complete, c.complete) << c.trace;
        PavoTest_ClearDirectDrawFailures();
    }
}

// A single 8192 x 8192 video-memory surface takes all the display's video memory, so creating the
// second layer there fails, is traced, and the layer is made in system memory instead.
TEST_F(RendererTest, WithVideoMemoryFullTheSecondLayerFallsBackToSystemMemory)
{
    CVideoRenderer* r = MakeRenderer();   // Windows 7: the second layer is asked for in video memory
    // Take the whole video memory of the display.
    DDSURFACEDESC2 ddsd = {};
    ddsd.dwSize = sizeof ddsd;
    ddsd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    ddsd.dwWidth = 8192;
    ddsd.dwHeight = 8192;
    ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* hog = nullptr;
    ASSERT_EQ(r->m_pDD->CreateSurface(&ddsd, &hog, NULL), DD_OK);

    int tile = r->AddChannel(Child(0, 0, 320, 240), 0);
    DebugCapture capture;
    r->CheckTileSurface(tile, 64, 48, 320, 240);
    EXPECT_TRUE(capture.Contains("CVideoRenderer::CreateTileSurface Failed - m_pddsDCBufferSubVram : nChannel(a0)\r\n"));
    ASSERT_NE(r->m_pddsDCBufferSubVram[tile], nullptr);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(r->m_pddsDCBufferSubVram[tile]->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    hog->Release();
}

// Surface types 1 and 2 give YUY2 and YV12 view surfaces, with the view in video memory, while the
// picture surface stays in the display's RGB format.
TEST_F(RendererTest, FourCCTilesGetFourCCViewSurfacesAndADisplayFormatPicture)
{
    CVideoRenderer* r = MakeRenderer();
    for (int type : {1, 2}) {
        int tile = r->AddChannel(Child(0, 0, 320, 240), type);
        r->CheckTileSurface(tile, 64, 48, 320, 240);
        for (IDirectDrawSurface7* s : {r->m_pddsDCBuffer[tile], r->m_pddsDCBufferSub[tile], r->m_pddsDCBufferSubVram[tile]}) {
            ASSERT_NE(s, nullptr);
            DDSURFACEDESC2 ddsd = {};
            ddsd.dwSize = sizeof ddsd;
            ASSERT_EQ(s->GetSurfaceDesc(&ddsd), DD_OK);
            EXPECT_TRUE(ddsd.ddpfPixelFormat.dwFlags & DDPF_FOURCC);
            EXPECT_EQ(ddsd.ddpfPixelFormat.dwFourCC, type == 1 ? MAKEFOURCC('Y', 'U', 'Y', '2') : MAKEFOURCC('Y', 'V', '1', '2'));
        }
        DDSURFACEDESC2 ddsd = {};
        ddsd.dwSize = sizeof ddsd;
        ASSERT_EQ(r->m_pddsDCBuffer[tile]->GetSurfaceDesc(&ddsd), DD_OK);
        EXPECT_TRUE(ddsd.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
        ASSERT_EQ(r->m_pddsYuvBuffer[tile]->GetSurfaceDesc(&ddsd), DD_OK);
        EXPECT_TRUE(ddsd.ddpfPixelFormat.dwFlags & DDPF_RGB);
    }
}

TEST_F(RendererTest, ReleaseOperationsDropTheirSurfaces)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 64, 48);
    // ReleaseYuvSurface drops only the picture side; ReleaseTileSurface drops the view side and
    // zeroes its recorded size.
    EXPECT_TRUE(r->ReleaseYuvSurface(tile));
    EXPECT_EQ(r->m_pddsYuvBuffer[tile], nullptr);
    EXPECT_NE(r->m_pddsDCBuffer[tile], nullptr);
    EXPECT_TRUE(r->ReleaseTileSurface(tile));
    EXPECT_EQ(r->m_pddsDCBuffer[tile], nullptr);
    EXPECT_EQ(r->m_pddsDCBufferSubVram[tile], nullptr);
    EXPECT_EQ(r->m_DCBufSize[tile].cx, 0);
}

// ---- drawing and presentation ----

TEST_F(RendererTest, AZoomRectangleBlitsItsPartOfThePictureToTheWholeView)
{
    // Each picture pixel holds (y << 16) | x, so a pixel read from the view gives the source
    // coordinates it was taken from.
    CVideoRenderer* r = MakeRenderer();
    int tile = r->AddChannel(Child(0, 0, 352, 240), 0);
    r->CheckTileSurface(tile, 704, 480, 352, 240);
    Fill32(r->m_pddsYuvBuffer[tile], [](DWORD x, DWORD y) { return (y << 16) | x; });
    // The zoom is in percent of the picture: 25 to 75 of 704 x 480 is columns 176 to 528 and rows
    // 120 to 360, exactly the 352 x 240 view.
    const RECT zoom = {25, 25, 75, 75};   // source (176, 120, 528, 360): 352 x 240, one to one
    ASSERT_TRUE(r->DrawRGB(&r->m_pddsYuvBuffer[tile], tile, 704, 480, 352, 240, &zoom, FALSE));
    EXPECT_EQ(Pixel32(r->m_pddsDCBuffer[tile], 0, 0), (120u << 16) | 176u);
    EXPECT_EQ(Pixel32(r->m_pddsDCBuffer[tile], 351, 239), (359u << 16) | 527u);

    // Without a zoom the whole 704 x 480 picture is halved into the view, so view pixel (351, 239)
    // shows source (702, 478).
    ASSERT_TRUE(r->DrawRGB(&r->m_pddsYuvBuffer[tile], tile, 704, 480, 352, 240, nullptr, FALSE));
    EXPECT_EQ(Pixel32(r->m_pddsDCBuffer[tile], 351, 239), (478u << 16) | 702u);
}

TEST_F(RendererTest, DrawRGBSkipsTheFrameWhoseSurfacesWereRecreated)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = r->AddChannel(Child(0, 0, 320, 240), 0);
    std::vector<uint32_t> pixels(64 * 48, 0x00336699);
    // The tile is still 1 x 1, so this call re-creates the surfaces and drops the frame; the
    // identical second call draws it.
    EXPECT_FALSE(r->DrawRGB(reinterpret_cast<const BYTE*>(pixels.data()), tile, 64, 48, 320, 240, nullptr, FALSE));
    EXPECT_TRUE(r->DrawRGB(reinterpret_cast<const BYTE*>(pixels.data()), tile, 64, 48, 320, 240, nullptr, FALSE));
    EXPECT_EQ(Pixel32(r->m_pddsDCBuffer[tile], 100, 100) & 0xFFFFFF, 0x336699u);
}

TEST_F(RendererTest, DrawRGBFromMemoryChecksTheTileOnce)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 64, 48);
    // A lost overlay layer makes DrawRGB restore it; drawing from memory must check the tile only
    // once, so exactly one Restore trace appears.
    ASSERT_TRUE(PavoTest_SetSurfaceLost(r->m_pddsDCBufferSub[tile], DDERR_GENERIC));
    std::vector<uint32_t> pixels(64 * 48, 0x00336699);
    DebugCapture capture;
    EXPECT_TRUE(r->DrawRGB(reinterpret_cast<const BYTE*>(pixels.data()), tile, 64, 48, 320, 240, nullptr, FALSE));
    int restoreLines = 0;
    for (const auto& line : capture.lines())
        restoreLines += line == "DD_OK!=m_pddsDCBufferSub[nChannel]->Restore()\r\n";
    EXPECT_EQ(restoreLines, 1);
    EXPECT_EQ(Pixel32(r->m_pddsDCBuffer[tile], 100, 100) & 0xFFFFFF, 0x336699u);
}

// With 100 blit failures queued the draw stops after 16 lost traces and returns false; the
// remaining failures are cleared so they do not reach TearDown.
TEST_F(RendererTest, ASurfaceThatStaysLostEndsTheDrawAfterABoundedNumberOfAttempts)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 64, 48);
    ASSERT_TRUE(r->CheckTileSurface(tile, 64, 48, 320, 240));
    // The destination answers "lost" to every blit while it reports itself fine, so the
    // restore in between changes nothing.
    for (int i = 0; i < 100; ++i)
        PavoTest_FailNextDirectDrawCall("Blt", DDERR_SURFACELOST);
    DebugCapture capture;
    EXPECT_FALSE(r->DrawRGB(&r->m_pddsYuvBuffer[tile], tile, 64, 48, 320, 240, nullptr, FALSE));
    int lostLines = 0;
    for (const auto& line : capture.lines())
        lostLines += line == "CVideoRenderer::DrawRGB() channel(0) DDERR_SURFACELOST\r\n";
    EXPECT_EQ(lostLines, 16);
    PavoTest_ClearDirectDrawFailures();
}

TEST_F(RendererTest, AnUnexpectedBlitFailureRecreatesThePictureSurfaceAndStillSucceeds)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 64, 48);
    IDirectDrawSurface7* picture = r->m_pddsYuvBuffer[tile];
    // An unexpected blit error re-creates the picture surface at its old 64-pixel width, and the
    // draw still reports success.
    PavoTest_FailNextDirectDrawCall("Blt", DDERR_GENERIC);
    EXPECT_TRUE(r->DrawRGB(&r->m_pddsYuvBuffer[tile], tile, 64, 48, 320, 240, nullptr, FALSE));
    EXPECT_NE(r->m_pddsYuvBuffer[tile], nullptr);
    EXPECT_EQ(r->m_YuvBufSize[tile].cx, 64);
    (void)picture;
}

// Labels are drawn only when the first of the six strings is non-empty; every pixel that differs
// from 0xD0D0D0 is counted as label ink, read back from the window through the platform layer.
TEST_F(RendererTest, PresentWithTextDrawsLabelsOnlyWhenText0IsSet)
{
    CVideoRenderer* r = MakeRenderer();
    HWND tileWnd = Child(100, 100, 320, 240);
    int tile = r->AddChannel(tileWnd, 0);
    r->CheckTileSurface(tile, 320, 240, 320, 240);
    IDirectDrawSurface7* shown = r->m_pddsDCBuffer[tile];
    RECT rcWnd;
    GetWindowRect(tileWnd, &rcWnd);
    const RECT rcSrc = {0, 0, 320, 240};
    const COLORREF colours[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0x00FFFF, 0xFFFFFF};
    // A fixed, non-antialiased font keeps the count of text pixels well away from the 50-pixel
    // threshold.
    HFONT font = CreateFontA(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FF_SWISS, "Tahoma");

    auto countNonGrey = [&] {
        std::vector<COLORREF> pixels(320 * 240);
        EXPECT_TRUE(PavoTest_ReadWindowPixels(tileWnd, pixels.data(), static_cast<int>(pixels.size())));
        int n = 0;
        for (COLORREF c : pixels)
            n += c != RGB(0xD0, 0xD0, 0xD0);
        return n;
    };

    const char* withoutFirst[6] = {"", "top", "right", "bl", "bc", "br"};
    EXPECT_TRUE(r->PresentWithText(&rcWnd, shown, &rcSrc, withoutFirst, colours, font));
    EXPECT_EQ(countNonGrey(), 0);   // presented, and no label at all

    const char* all[6] = {"Gate", "top", "right", "bl", "bc", "br"};
    EXPECT_TRUE(r->PresentWithText(&rcWnd, shown, &rcSrc, all, colours, font));
    EXPECT_GT(countNonGrey(), 50);

    // Only a busy blitter makes it report failure; no primary surface is still success.
    PavoTest_FailNextDirectDrawCall("Blt", DDERR_WASSTILLDRAWING);
    EXPECT_FALSE(r->PresentWithText(&rcWnd, shown, &rcSrc, nullptr, nullptr, nullptr));
    PavoTest_FailNextDirectDrawCall("Blt", DDERR_GENERIC);
    EXPECT_TRUE(r->PresentWithText(&rcWnd, shown, &rcSrc, nullptr, nullptr, nullptr));
    EXPECT_FALSE(r->PresentWithText(&rcWnd, nullptr, &rcSrc, nullptr, nullptr, nullptr));
    DeleteObject(font);
}

// Status text with its grey background is drawn only on type 0 tiles; on YUY2 and YV12 tiles the
// window keeps the cleared overlay, so no grey pixel appears.
TEST_F(RendererTest, StatusTextIsDrawnOnlyOnDisplayFormatTiles)
{
    CVideoRenderer* r = MakeRenderer();
    HFONT font = CreateFontA(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FF_SWISS, "Tahoma");
    for (int type : {0, 1, 2}) {
        HWND tileWnd = Child(10, 10, 200, 100);
        int tile = r->AddChannel(tileWnd, type);
        r->CheckTileSurface(tile, 200, 100, 200, 100);
        // Clearing the overlay first gives each tile the same starting content before the status
        // text is drawn.
        r->ClearOverlaySurfaces(tile);
        RECT rcWnd;
        GetWindowRect(tileWnd, &rcWnd);
        r->DrawStatusText(tile, &rcWnd, "Video Loss", font);
        std::vector<COLORREF> pixels(200 * 100);
        ASSERT_TRUE(PavoTest_ReadWindowPixels(tileWnd, pixels.data(), static_cast<int>(pixels.size())));
        int grey = 0, black = 0;
        for (COLORREF c : pixels) {
            grey += c == RGB(0xD0, 0xD0, 0xD0);
            black += c == 0;
        }
        if (type == 0) {
            EXPECT_GT(grey, 15000) << type;   // the grey status background
            EXPECT_GT(black, 20) << type;     // and the text
        } else {
            EXPECT_EQ(grey, 0) << type;       // only the overlay layer as it was
        }
        DestroyWindow(tileWnd);
    }
    DeleteObject(font);
}

// ---- recovery ----

TEST_F(RendererTest, WrongModeIsPostedOnceAndThenReportedAsWrongModeError)
{
    // A picture surface lost with the wrong-mode result is traced once, posts one
    // WM_DDRAW_WRONGMODE to the tile window and sets m_bWrongMode; later restores only print
    // "Wrong Mode Error" and post nothing more.
    CVideoRenderer* r = MakeRenderer();
    HWND tileWnd = Child(0, 0, 320, 240);
    int tile = r->AddChannel(tileWnd, 0);
    r->CheckTileSurface(tile, 64, 48, 320, 240);

    ASSERT_TRUE(PavoTest_SetSurfaceLost(r->m_pddsYuvBuffer[tile], DDERR_WRONGMODE));
    {
        DebugCapture capture;
        // The tile's own failure does not change the result, so the restore still returns true.
        EXPECT_TRUE(r->RestoreTileSurface(tile));   // a tile surface's failure leaves the result alone
        EXPECT_TRUE(capture.Contains("DDERR_SURFACELOST= pddsYuvBuffer\n"));
        EXPECT_TRUE(capture.Contains("****** CVideoRenderer::RestoreTileSurface : DDERR_WRONGMODE ***** nChannel(0)\r\n"));
        EXPECT_TRUE(capture.Contains("Wrong Mode Error\n"));
    }
    MSG messages[4];
    // The count returned is the number of messages posted to that window, so exactly one must be
    // there.
    ASSERT_EQ(PavoTest_GetPostedMessages(tileWnd, messages, 4), 1);
    EXPECT_EQ(messages[0].message, static_cast<UINT>(WM_DDRAW_WRONGMODE));
    EXPECT_EQ(static_cast<DWORD>(messages[0].wParam), 0x8876024Bu);
    EXPECT_EQ(messages[0].lParam, 0);
    EXPECT_EQ(r->m_bWrongMode, 1);

    DebugCapture capture;
    r->RestoreTileSurface(tile);
    EXPECT_FALSE(capture.Contains("DDERR_WRONGMODE *****"));
    EXPECT_TRUE(capture.Contains("Wrong Mode Error\n"));
    EXPECT_EQ(PavoTest_GetPostedMessages(tileWnd, messages, 4), 1);   // no second message
}

// An out-of-memory restore of the picture is traced with its HRESULT as a signed decimal, and a
// failed overlay restore has its own trace; the call still returns true.
TEST_F(RendererTest, OtherRestoreFailuresAreReportedWithTheirResult)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 64, 48);
    ASSERT_TRUE(PavoTest_SetSurfaceLost(r->m_pddsYuvBuffer[tile], DDERR_OUTOFMEMORY));
    ASSERT_TRUE(PavoTest_SetSurfaceLost(r->m_pddsDCBufferSub[tile], DDERR_GENERIC));
    DebugCapture capture;
    EXPECT_TRUE(r->RestoreTileSurface(tile));
    EXPECT_TRUE(capture.Contains("RestoreSurface Error : -2147024882\n"));
    EXPECT_TRUE(capture.Contains("DD_OK!=m_pddsDCBufferSub[nChannel]->Restore()\r\n"));
}

// While the screen saver runs, checks and draws return false without drawing; the first check
// after it ends returns true because nothing was re-created.
TEST_F(RendererTest, NothingIsDrawnWhileTheScreenSaverRuns)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 64, 48);
    ASSERT_TRUE(r->CheckTileSurface(tile, 64, 48, 320, 240));
    PavoTest_SetScreenSaverRunning(TRUE);
    EXPECT_FALSE(r->CheckTileSurface(tile, 64, 48, 320, 240));
    EXPECT_FALSE(r->DrawRGB(&r->m_pddsYuvBuffer[tile], tile, 64, 48, 320, 240, nullptr, FALSE));
    PavoTest_SetScreenSaverRunning(FALSE);
    EXPECT_TRUE(r->CheckTileSurface(tile, 64, 48, 320, 240));
}

// A primary that cannot be restored makes the renderer re-create the primary and every tile's
// surfaces at their recorded picture and view sizes, tracing each tile, and RestoreTileSurface
// returns false. m_bResetting is back to 0 afterwards, and later checks at the same sizes return
// true.
TEST_F(RendererTest, APrimaryThatCannotBeRestoredRebuildsEveryTile)
{
    CVideoRenderer* r = MakeRenderer();
    HWND wndA = Child(0, 0, 320, 240), wndB = Child(320, 0, 160, 120);
    int a = r->AddChannel(wndA, 0), b = r->AddChannel(wndB, 0);
    r->CheckTileSurface(a, 64, 48, 320, 240);
    r->CheckTileSurface(b, 32, 24, 160, 120);
    IDirectDrawSurface7* oldPrimary = r->m_pddsFrontBuffer;
    ASSERT_TRUE(PavoTest_SetSurfaceLost(oldPrimary, DDERR_WRONGMODE));

    DebugCapture capture;
    EXPECT_FALSE(r->RestoreTileSurface(a));
    EXPECT_TRUE(capture.Contains("DDERR_SURFACELOST= pddsFrontBuffer\n"));
    EXPECT_TRUE(capture.Contains("Channel : 1, w:32, h:24, ww:160, sh:120\n"));
    EXPECT_TRUE(capture.Contains("if(DD_OK!=m_pddsFrontBuffer->Restore())\r\n"));
    EXPECT_EQ(r->m_bResetting, 0);
    EXPECT_NE(r->m_pddsFrontBuffer, nullptr);
    // Every tile has new surfaces at its old picture size and its window's size.
    EXPECT_EQ(r->m_YuvBufSize[b].cx, 32);
    EXPECT_EQ(r->m_DCBufSize[b].cx, 160);
    EXPECT_TRUE(r->CheckTileSurface(a, 64, 48, 320, 240));
    EXPECT_TRUE(r->CheckTileSurface(b, 32, 24, 160, 120));
}

// Both threads hold their own tile lock before either calls RestoreTileSurface on the lost
// primary, so a rebuild that waited for every tile lock would hang; the 10-second poll turns such
// a hang into a failure.
TEST_F(RendererTest, TwoTilesReachingTheRebuildAtOnceDoNotDeadlock)
{
    CVideoRenderer* r = MakeRenderer();
    int a = r->AddChannel(Child(0, 0, 320, 240), 0), b = r->AddChannel(Child(320, 0, 320, 240), 0);
    r->CheckTileSurface(a, 64, 48, 320, 240);
    r->CheckTileSurface(b, 64, 48, 320, 240);
    ASSERT_TRUE(PavoTest_SetSurfaceLost(r->m_pddsFrontBuffer, DDERR_GENERIC));

    // Each thread draws its own tile under its tile lock, as a media object does.
    std::atomic<int> ready{0}, done{0};
    auto drawTile = [&](int tile) {
        EnterCriticalSection(&r->m_csChannel[tile]);
        // Spinning until both have entered ensures each restore starts while the other tile's lock
        // is held.
        ++ready;
        while (ready < 2)
            Sleep(0);
        r->RestoreTileSurface(tile);
        LeaveCriticalSection(&r->m_csChannel[tile]);
        ++done;
    };
    std::thread first(drawTile, a), second(drawTile, b);
    const DWORD start = GetTickCount();
    while (done < 2 && GetTickCount() - start < 10000)
        Sleep(5);
    ASSERT_EQ(done.load(), 2) << "the two tiles deadlocked in the rebuild";
    first.join();
    second.join();
    // Whichever tile could not be locked renews its surfaces at its next check.
    r->CheckTileSurface(a, 64, 48, 320, 240);
    r->CheckTileSurface(b, 64, 48, 320, 240);
    EXPECT_TRUE(r->CheckTileSurface(a, 64, 48, 320, 240));
    EXPECT_TRUE(r->CheckTileSurface(b, 64, 48, 320, 240));
}

// ---- deinterlacing ----

TEST_F(RendererTest, DeinterlaceAveragesOddLinesFrom400LinesUp)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = r->AddChannel(Child(0, 0, 320, 240), 0);
    // Pictures of 399 lines are left alone; 480 lines are deinterlaced.
    for (int height : {399, 480}) {
        r->CheckTileSurface(tile, 64, height, 320, 240);
        IDirectDrawSurface7* s = r->m_pddsYuvBuffer[tile];
        // Odd lines are white and even lines vary with y and x, so an averaged line differs from
        // its own content.
        Fill32(s, [](DWORD x, DWORD y) { return (y % 2) ? 0x00FFFFFFu : 0x00000000u + (y & 0xFF) * 0x010101u + x; });
        ASSERT_TRUE(r->Deinterlace(s, 64, height, 0));
        if (height == 399) {
            EXPECT_EQ(Pixel32(s, 0, 1), 0x00FFFFFFu);   // untouched
            continue;
        }
        // Line 1: per byte (line0 >> 1) + (line2 >> 1), low bits dropped.
        const uint32_t l0 = Pixel32(s, 3, 0), l2 = Pixel32(s, 3, 2);
        uint32_t expected = 0;
        for (int byte = 0; byte < 4; ++byte)
            expected |= ((((l0 >> (8 * byte)) & 0xFF) >> 1) + (((l2 >> (8 * byte)) & 0xFF) >> 1)) << (8 * byte);
        EXPECT_EQ(Pixel32(s, 3, 1), expected);
        EXPECT_EQ(Pixel32(s, 3, 479), 0x00FFFFFFu);   // the last line keeps its own content
    }
    EXPECT_FALSE(r->Deinterlace(nullptr, 64, 480, 0));
}

TEST_F(RendererTest, DeinterlaceLeaves24BitSurfacesAlone)
{
    ASSERT_TRUE(PavoTest_SetDisplayMode(1024, 768, PAVO_DISPLAY_RGB24));
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 64, 480);
    IDirectDrawSurface7* s = r->m_pddsYuvBuffer[tile];
    DDSURFACEDESC2 ddsd = {};
    ddsd.dwSize = sizeof ddsd;
    ASSERT_EQ(s->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL), DD_OK);
    std::memset(ddsd.lpSurface, 0x11, ddsd.lPitch);
    std::memset(static_cast<BYTE*>(ddsd.lpSurface) + ddsd.lPitch, 0xEE, ddsd.lPitch);
    s->Unlock(NULL);
    EXPECT_TRUE(r->Deinterlace(s, 64, 480, 3));
    ASSERT_EQ(s->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL), DD_OK);
    EXPECT_EQ(static_cast<BYTE*>(ddsd.lpSurface)[ddsd.lPitch], 0xEE);
    s->Unlock(NULL);
}

// Each field is halved with its low bit dropped and cannot carry into its neighbour: 5-6-5 red 31
// and 1 give 15 + 0 = 15, green 63 and 1 give 31. The 10-byte pitch leaves a 2-byte tail after one
// 8-byte unit, and pixel 4 in that tail must be averaged too.
TEST(LineAverage, SixteenBitMasksKeepFieldsApartAndThePitchTailIsAveragedToo)
{
    // 5 pixels of 5-6-5 in a pitch of 10 bytes: one 8-byte unit and a 2-byte tail.
    struct Case {
        uint64_t mask;
        uint16_t a, b, expected;
    } cases[] = {
        // 5-6-5: red 31 + 1, green 63 + 1, blue 31 + 1: each field halves on its own.
        {0xF7DEF7DEF7DEF7DEull, 0xFFFF, 0x0821, static_cast<uint16_t>((15 << 11) | (31 << 5) | 15)},
        // 5-5-5 with the top bit clear.
        {0x7BDE7BDE7BDE7BDEull, 0x7FFF, 0x0421, static_cast<uint16_t>((15 << 10) | (15 << 5) | 15)},
    };
    for (const Case& c : cases) {
        const int pitch = 10, lines = 4;
        std::vector<uint16_t> image(pitch / 2 * lines);
        for (int x = 0; x < 5; ++x) {
            image[0 * 5 + x] = c.a;
            image[1 * 5 + x] = 0x1234;
            image[2 * 5 + x] = c.b;
            image[3 * 5 + x] = 0x4321;
        }
        ASSERT_TRUE(LineAverageDeinterlace(reinterpret_cast<uint8_t*>(image.data()), pitch, lines, c.mask));
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image[1 * 5 + x], c.expected) << "pixel " << x;
        EXPECT_EQ(image[3 * 5 + 4], 0x4321);   // line 3 (after the last written) unchanged
    }
}

TEST(LineAverage, OnlyTheOddLinesBeforeTheLastEvenPairChange)
{
    // 7 lines of 8 bytes: lines 1 and 3 are averaged, every other line keeps its bytes.
    const int pitch = 8, lines = 7;
    std::vector<uint8_t> image(pitch * lines);
    for (int y = 0; y < lines; ++y)
        std::memset(&image[y * pitch], 0x10 * (y + 1), pitch);
    const std::vector<uint8_t> before = image;
    ASSERT_TRUE(LineAverageDeinterlace(image.data(), pitch, lines, 0xFEFEFEFEFEFEFEFEull));
    for (int y = 0; y < lines; ++y) {
        const uint8_t expected = (y == 1 || y == 3) ? static_cast<uint8_t>((before[(y - 1) * pitch] >> 1) +
                                                                           (before[(y + 1) * pitch] >> 1))
                                                    : before[y * pitch];
        for (int x = 0; x < pitch; ++x)
            EXPECT_EQ(image[y * pitch + x], expected) << "line " << y << " byte " << x;
    }
}

// ---- bitmaps ----

TEST_F(RendererTest, GetDibCutsTheWidthToAMultipleOf8AndStoresRowsBottomUp)
{
    // The header is read at the standard BMP offsets: width at 18, height at 22 and bits per pixel
    // at 28, with pixels starting at 54.
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 702, 10);
    Fill32(r->m_pddsYuvBuffer[tile], [](DWORD x, DWORD y) { return (y << 16) | ((x & 0xFF) << 8) | 0x7F; });
    BYTE* dib = r->GetDib(tile, TRUE);
    ASSERT_NE(dib, nullptr);
    uint32_t fileSize, width, height;
    std::memcpy(&fileSize, dib + 2, 4);
    std::memcpy(&width, dib + 18, 4);
    std::memcpy(&height, dib + 22, 4);
    EXPECT_EQ(dib[0], 'B');
    EXPECT_EQ(dib[1], 'M');
    // 702 is cut to 696, the largest multiple of 8 not above it, so each row is 2088 bytes with no
    // padding and the file is 54 + 20880 = 20934 bytes.
    EXPECT_EQ(width, 696u);
    EXPECT_EQ(height, 10u);
    EXPECT_EQ(fileSize, 54u + 696u * 10u * 3u);
    EXPECT_EQ(dib[28], 24);
    // First stored row: the picture's bottom row (9); pixel 5 is B=0x7F, G=5, R=9.
    EXPECT_EQ(dib[54 + 5 * 3 + 0], 0x7F);
    EXPECT_EQ(dib[54 + 5 * 3 + 1], 5);
    EXPECT_EQ(dib[54 + 5 * 3 + 2], 9);
    CVideoRenderer::FreeDib(dib);
    // FreeDib accepts a null pointer.
    CVideoRenderer::FreeDib(nullptr);
}

TEST_F(RendererTest, GetDibWithoutAPictureIsUniformlyGrey)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 64, 48);
    Fill32(r->m_pddsYuvBuffer[tile], [](DWORD x, DWORD) { return x * 1234567u; });
    // With FALSE the picture is ignored and every byte of the DIB is 0xD0, whatever the surface
    // holds.
    BYTE* dib = r->GetDib(tile, FALSE);
    ASSERT_NE(dib, nullptr);
    for (int i = 0; i < 64 * 48 * 3; ++i)
        ASSERT_EQ(dib[54 + i], 0xD0) << i;
    CVideoRenderer::FreeDib(dib);
}

// Each 16-bit field is shifted up to 8 bits with zero low bits: 5-6-5 red 31 gives 248, green 63
// gives 252, blue 1 gives 8.
TEST_F(RendererTest, GetDibConverts16BitPixels)
{
    struct Case {
        int mode;
        uint16_t pixel;
        BYTE b, g, r;
    } cases[] = {
        {PAVO_DISPLAY_RGB565, static_cast<uint16_t>((31 << 11) | (63 << 5) | 1), 8, 252, 248},
        {PAVO_DISPLAY_RGB555, static_cast<uint16_t>((31 << 10) | (1 << 5) | 31), 248, 8, 248},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PavoTest_SetDisplayMode(1024, 768, c.mode));
        CVideoRenderer* r = MakeRenderer();
        int tile = AddTile(r, 16, 2);
        DDSURFACEDESC2 ddsd = {};
        ddsd.dwSize = sizeof ddsd;
        IDirectDrawSurface7* s = r->m_pddsYuvBuffer[tile];
        ASSERT_EQ(s->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL), DD_OK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 16; ++x)
                std::memcpy(static_cast<BYTE*>(ddsd.lpSurface) + y * ddsd.lPitch + 2 * x, &c.pixel, 2);
        s->Unlock(NULL);
        BYTE* dib = r->GetDib(tile, TRUE);
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(dib[54], c.b);
        EXPECT_EQ(dib[55], c.g);
        EXPECT_EQ(dib[56], c.r);
        CVideoRenderer::FreeDib(dib);
    }
}

// A YUY2 tile's picture surface is read as YUY2: Y 235 with chroma 128 gives 254, not 255, in
// every byte.
TEST_F(RendererTest, GetDibReadsAYuy2TilesPictureAsYuy2)
{
    CVideoRenderer* r = MakeRenderer();
    int tile = AddTile(r, 8, 2, 1);
    IDirectDrawSurface7* s = r->m_pddsYuvBuffer[tile];
    DDSURFACEDESC2 ddsd = {};
    ddsd.dwSize = sizeof ddsd;
    ASSERT_EQ(s->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL), DD_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; x += 2) {
            BYTE* pair = static_cast<BYTE*>(ddsd.lpSurface) + y * ddsd.lPitch + 2 * x;
            pair[0] = 235, pair[1] = 128, pair[2] = 235, pair[3] = 128;
        }
    s->Unlock(NULL);
    BYTE* dib = r->GetDib(tile, TRUE);
    ASSERT_NE(dib, nullptr);
    for (int i = 0; i < 8 * 2 * 3; ++i)
        ASSERT_EQ(dib[54 + i], 254) << i;
    CVideoRenderer::FreeDib(dib);
}

// 138 tiles get indices 0 to 137, null windows included. One more returns 0 and must not overwrite
// tile 0's window or surface type.
TEST_F(RendererTest, AFullRendererHandsOutTile0AndStoresNothing)
{
    CVideoRenderer* r = MakeRenderer();
    HWND first = Child(0, 0, 10, 10);
    for (int i = 0; i < 138; ++i)
        ASSERT_EQ(r->AddChannel(i == 0 ? first : NULL, 0), i);
    EXPECT_EQ(r->AddChannel(Child(0, 0, 10, 10), 2), 0);
    EXPECT_EQ(r->m_nChannelCount, 138);
    EXPECT_EQ(r->m_hChannelWnd[0], first);
    EXPECT_EQ(r->m_nSurfaceType[0], 0);
}

// Y 235 with neutral chroma gives floor(219 · 9535 / 8192) = floor(254.9) = 254 in every byte, and
// Y 16 gives 0.
TEST(DibCopy, Yuy2AndYv12UseTheBT601Formula)
{
    // A YUY2 pair with Y0 = Y1 = 235 and Cb = Cr = 128: two pixels of 254 in every byte.
    const uint8_t yuy2[8] = {235, 128, 235, 128, 16, 128, 16, 128};
    uint8_t out[4 * 3] = {};
    // The arguments are source, pitch 8, width 4 and height 1, so both YUY2 pairs are converted
    // into the 4-pixel row.
    CopyYuy2ToDib(yuy2, 8, 4, 1, out);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], 254) << i;
    for (int i = 6; i < 12; ++i)
        EXPECT_EQ(out[i], 0) << i;

    // YV12 2 x 2: Y plane (pitch 2), then Cr, then Cb (pitch 1).
    const uint8_t yv12[4 + 1 + 1] = {235, 235, 235, 235, 128, 128};
    uint8_t out2[2 * 2 * 3] = {};
    // The 2 x 2 YV12 source is the Y plane at pitch 2 followed by one Cr and one Cb byte.
    CopyYv12ToDib(yv12, 2, 2, 2, out2);
    for (uint8_t v : out2)
        EXPECT_EQ(v, 254);
}

}  // namespace
