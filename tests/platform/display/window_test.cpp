// Windows: the tree, rectangles in screen coordinates, visibility through the ancestors,
// posted messages, screen metrics and the screen-saver query.
#include "display_test_util.h"

#include <png.h>

#include <cstdio>
#include <string>

namespace {

using display_test::DisplayTest;

// Uses DisplayTest so the display is reset before and after each window test.
class WindowTest : public DisplayTest {};

// Makes a STATIC window: WS_CHILD when a parent is given, otherwise a top-level
// WS_OVERLAPPEDWINDOW. visible false leaves out WS_VISIBLE. The result is NULL if CreateWindowExA
// fails.
HWND Make(HWND parent, int x, int y, int w, int h, bool visible = true) {
    DWORD style = (parent ? WS_CHILD : WS_OVERLAPPEDWINDOW) | (visible ? WS_VISIBLE : 0);
    return CreateWindowExA(0, "STATIC", "", style, x, y, w, h, parent, NULL, NULL, NULL);
}

// Checks all four edges together, so a failing EXPECT_TRUE shows only that the rectangle differs.
bool RectIs(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}

// Child positions are relative to the parent: the child at (10, 20) in a top-level window at (100,
// 200) lands at (110, 220), and the grandchild adds (5, 5) to give (115, 225).
TEST_F(WindowTest, RectanglesAreInScreenCoordinates) {
    HWND top = Make(NULL, 100, 200, 300, 150);
    HWND child = Make(top, 10, 20, 50, 40);
    HWND grandchild = Make(child, 5, 5, 10, 10);
    ASSERT_TRUE(top && child && grandchild);
    RECT r;
    ASSERT_TRUE(GetWindowRect(top, &r));
    EXPECT_TRUE(RectIs(r, 100, 200, 400, 350));
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_TRUE(RectIs(r, 110, 220, 160, 260));
    ASSERT_TRUE(GetWindowRect(grandchild, &r));
    EXPECT_TRUE(RectIs(r, 115, 225, 125, 235));
    // A client rectangle is in the window's own coordinates, so it starts at (0, 0).
    ASSERT_TRUE(GetClientRect(child, &r));
    EXPECT_TRUE(RectIs(r, 0, 0, 50, 40));
    EXPECT_EQ(top, GetParent(child));

    // Moving the top window moves its descendants with it: the grandchild becomes (10 + 5, 20 + 5)
    // = (15, 25).
    ASSERT_TRUE(MoveWindow(top, 0, 0, 640, 480, TRUE));
    ASSERT_TRUE(GetWindowRect(grandchild, &r));
    EXPECT_TRUE(RectIs(r, 15, 25, 25, 35));

    // SetWindowPos keeps what its flags say to keep.
    ASSERT_TRUE(SetWindowPos(child, HWND_TOP, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    // SWP_NOSIZE keeps the 50 x 40 size, so the right and bottom are 30 + 50 and 40 + 40.
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_TRUE(RectIs(r, 30, 40, 80, 80));
    // SWP_NOMOVE keeps the corner at (30, 40), and the new 70 x 60 size gives (100, 100).
    ASSERT_TRUE(SetWindowPos(child, HWND_TOP, 0, 0, 70, 60, SWP_NOMOVE));
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_TRUE(RectIs(r, 30, 40, 100, 100));
}

// IsWindowVisible needs WS_VISIBLE on the window and on every ancestor; ShowWindow returns whether
// the window was visible before the call.
TEST_F(WindowTest, VisibleOnlyWhenEveryAncestorIs) {
    HWND top = Make(NULL, 0, 0, 100, 100);
    HWND child = Make(top, 0, 0, 10, 10);
    HWND hidden = Make(top, 0, 0, 10, 10, false);
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));     // it was visible
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_FALSE(ShowWindow(top, SW_HIDE));    // it was hidden
    // Returns FALSE because top was hidden, yet shows it, so the child is visible again.
    EXPECT_FALSE(ShowWindow(top, SW_SHOWNA));
    EXPECT_TRUE(IsWindowVisible(child));
    // With SWP_NOMOVE and SWP_NOSIZE these calls change only the child's visibility.
    ASSERT_TRUE(SetWindowPos(child, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW));
    EXPECT_FALSE(IsWindowVisible(child));
    ASSERT_TRUE(SetWindowPos(child, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW));
    EXPECT_TRUE(IsWindowVisible(child));
}

// Every call must fail for NULL, for the destroyed top window, for its child destroyed with it,
// and for a made-up value.
TEST_F(WindowTest, UnknownAndDestroyedHandlesFail) {
    HWND top = Make(NULL, 0, 0, 100, 100);
    HWND child = Make(top, 0, 0, 10, 10);
    ASSERT_TRUE(DestroyWindow(top));   // takes its children along
    const HWND bad[] = {NULL, top, child, reinterpret_cast<HWND>(0x1234)};
    for (HWND h : bad) {
        RECT r{1, 2, 3, 4};
        MSG m;
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(GetWindowRect(h, &r));
        EXPECT_FALSE(GetClientRect(h, &r));
        EXPECT_FALSE(IsWindowVisible(h));
        EXPECT_FALSE(ShowWindow(h, SW_SHOW));
        EXPECT_FALSE(MoveWindow(h, 0, 0, 1, 1, FALSE));
        EXPECT_FALSE(SetWindowPos(h, NULL, 0, 0, 1, 1, 0));
        EXPECT_FALSE(DestroyWindow(h));
        // The && h != NULL part makes the check require failure only for non-null handles.
        EXPECT_FALSE(PeekMessageA(&m, h, 0, 0, PM_REMOVE) && h != NULL);
        if (h) {
            EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
        }
        // The test control answers -1 for any handle it does not know, NULL included.
        EXPECT_EQ(-1, PavoTest_GetPostedMessages(h, NULL, 0));
    }
    // Creating under a destroyed parent gives NULL and sets ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(NULL, Make(child, 0, 0, 1, 1));   // a dead parent
    EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

// Messages queue per window in posting order. A filtered PeekMessageA passes over messages outside
// its range, and a NULL window takes the oldest message of any window.
TEST_F(WindowTest, PostedMessagesWaitInTheWindowsQueue) {
    HWND w = Make(NULL, 0, 0, 10, 10);
    HWND other = Make(NULL, 0, 0, 10, 10);
    // Casting to LONG first makes the negative HRESULT sign-extend into LPARAM, so it compares
    // equal to m.lParam.
    const LPARAM kWrongMode = LPARAM(LONG(DDERR_WRONGMODE));
    ASSERT_TRUE(PostMessageA(w, 0x467, WPARAM(DDERR_WRONGMODE), 0));
    ASSERT_TRUE(PostMessageA(w, WM_USER + 1, 7, kWrongMode));
    ASSERT_TRUE(PostMessageA(other, WM_USER + 2, 0, 0));

    MSG msgs[4];
    // Room for four is given, but only w's two messages come back, in posting order; other's
    // message is not counted.
    ASSERT_EQ(2, PavoTest_GetPostedMessages(w, msgs, 4));
    EXPECT_EQ(w, msgs[0].hwnd);
    EXPECT_EQ(0x467u, msgs[0].message);
    EXPECT_EQ(WPARAM(DDERR_WRONGMODE), msgs[0].wParam);
    EXPECT_EQ(0, msgs[0].lParam);
    EXPECT_EQ(UINT(WM_USER + 1), msgs[1].message);

    MSG m;
    // The WM_USER range passes over the first message, and PM_NOREMOVE leaves the match queued.
    ASSERT_TRUE(PeekMessageA(&m, w, WM_USER, WM_USER + 10, PM_NOREMOVE));   // filtered
    EXPECT_EQ(UINT(WM_USER + 1), m.message);
    EXPECT_EQ(kWrongMode, m.lParam);
    // Unfiltered, the oldest message, 0x467, is removed, leaving one for w.
    ASSERT_TRUE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(0x467u, m.message);
    EXPECT_EQ(1, PavoTest_GetPostedMessages(w, NULL, 0));
    ASSERT_TRUE(PeekMessageA(&m, NULL, 0, 0, PM_REMOVE));    // any window, oldest first
    EXPECT_EQ(UINT(WM_USER + 1), m.message);
    ASSERT_TRUE(PeekMessageA(&m, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(other, m.hwnd);
    // All three messages are gone, so the queue is empty.
    EXPECT_FALSE(PeekMessageA(&m, NULL, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(NULL, w, 0, 0, PM_REMOVE));
}

// After the reset the mode is 1920 x 1080. An unknown metric index gives 0, and a mode with zero
// width is refused.
TEST_F(WindowTest, ScreenMetricsFollowTheDisplayMode) {
    EXPECT_EQ(1920, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(1080, GetSystemMetrics(SM_CYSCREEN));
    ASSERT_TRUE(PavoTest_SetDisplayMode(1024, 768, PAVO_DISPLAY_RGB565));
    EXPECT_EQ(1024, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(768, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(0, GetSystemMetrics(9999));
    EXPECT_FALSE(PavoTest_SetDisplayMode(0, 768, PAVO_DISPLAY_RGB32));
    EXPECT_FALSE(PavoTest_SetDisplayMode(640, 480, 12));
}

TEST_F(WindowTest, ScreenSaverFlag) {
    BOOL running = TRUE;
    // The flag starts FALSE after the reset. The query fails for a NULL output pointer and for an
    // action it does not handle.
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0));
    EXPECT_FALSE(running);
    PavoTest_SetScreenSaverRunning(TRUE);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0));
    EXPECT_TRUE(running);
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, NULL, 0));
    EXPECT_FALSE(SystemParametersInfoA(0x7777, 0, &running, 0));
}

// Only the on-screen part is written: a 40 x 30 window at (300, 200) on a 320 x 240 screen keeps
// 20 columns and all 30 rows.
TEST_F(WindowTest, WindowAreaWrittenAsPng) {
    ASSERT_TRUE(PavoTest_SetDisplayMode(320, 240, PAVO_DISPLAY_RGB565));
    HWND w = Make(NULL, 300, 200, 40, 30);   // partly off the screen
    IDirectDrawSurface7* primary = Primary();
    RECT rc{300, 200, 320, 240};
    // Fills exactly the on-screen part of the window with 5-6-5 red, so the first PNG pixel must
    // read 255, 0, 0.
    ASSERT_EQ(DD_OK, Fill(primary, 0xF800, &rc));   // red in 5-6-5
    std::string path = ::testing::TempDir() + "pavo_window.png";
    ASSERT_TRUE(PavoTest_WriteWindowPng(w, path.c_str()));
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // Asking for 8-bit RGB before finishing the read makes PNG_IMAGE_SIZE give 3 bytes per pixel,
    // 20 * 30 * 3 here.
    image.format = PNG_FORMAT_RGB;
    EXPECT_EQ(20u, image.width);    // the part on the screen
    EXPECT_EQ(30u, image.height);
    std::vector<BYTE> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, NULL, rgb.data(), 0, NULL));
    EXPECT_EQ(255, rgb[0]);
    EXPECT_EQ(0, rgb[1]);
    EXPECT_EQ(0, rgb[2]);
    // The file is removed first; then an unknown window makes the write fail.
    std::remove(path.c_str());
    EXPECT_FALSE(PavoTest_WriteWindowPng(reinterpret_cast<HWND>(0x1234), path.c_str()));
}

}  // namespace
