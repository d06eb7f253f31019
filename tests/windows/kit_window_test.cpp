// The GUI kit in a real Win32 window: a test host's top-level window holds
// the frame's child window, messages reach it as a host's message loop
// delivers them, and what the window shows is read back from its screen
// pixels and compared with the picture the Linux build draws of the same
// controls.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/gui/png_image.h"
#include "host/gui/vstgui.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/kit_scene.h"
#include "tests/support/windows_support.h"

namespace korval {
namespace {

using test::kSceneHeight;
using test::kSceneWidth;

// Leaves everything to the default procedure, so the host window adds no behaviour of its own to
// what the tests see.
LRESULT CALLBACK hostProcedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcA(hwnd, message, w, l);
}

// A host's editor window: top-level, its client area the editor's size.
HWND makeHostWindow(int width, int height) {
  // A class name can be registered once per process, while each test makes a new window. The flag
  // outlives the tests, and after a failed registration it stays false, so the next call tries
  // again.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = hostProcedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "KitTestHost";
    registered = RegisterClassA(&wc) != 0;
  }
  RECT r{0, 0, width, height};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  // Grows the rectangle by the caption and borders around the wanted client area. Left and top
  // become negative, which is why the window's size is taken as differences.
  AdjustWindowRect(&r, style, FALSE);
  return CreateWindowExA(0, "KitTestHost", "KORVAL kit", style, 0, 0, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The largest difference among the three low bytes; the top byte is ignored. For 0x102030 and
// 0x10222B the bytes differ by 0, 2 and 5, so the result is 5.
int channelDistance(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 255) -
                                   static_cast<int>((b >> shift) & 255)));
  return most;
}

// Each test gets a fresh host window, an open editor inside it and the shared scene built on the
// editor's frame. Input is posted to `child` and takes effect only once messages are pumped and
// the editor idles, which settle() does; tests that read the frame's events directly must leave
// settle() out.
class KitWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from here, yet TearDown() still runs, hence its null checks.
    if (!test::displayAvailable()) GTEST_SKIP() << "no display for windows";
    // The recording host's state is static and would carry over from the previous test. Refusing
    // to size the window is what the resizing test relies on.
    test::RecordingHost::calls.clear();
    test::RecordingHost::canSizeWindow = false;
    host = makeHostWindow(kSceneWidth, kSceneHeight);
    ASSERT_NE(host, nullptr);
    editor = new test::TestEditor(&effect, kSceneWidth, kSceneHeight);
    ASSERT_TRUE(editor->open(host));
    frame = editor->getFrame();
    // The child exists only after open(), so it has to be looked up here.
    child = GetWindow(host, GW_CHILD);
    ASSERT_NE(child, nullptr);
    lamp = test::buildKitScene(frame, &listener);
    // Lets the new controls be painted before a test reads the screen.
    settle();
  }
  void TearDown() override {
    // The editor closes while its parent still exists; destroying the host first would take the
    // child window with it.
    if (editor) editor->close();
    if (host) DestroyWindow(host);
  }
  // A host's message loop and its idle calls, for a few rounds.
  void settle() {
    // A fixed number of rounds, at least 100 ms in all, instead of a condition to wait for.
    // Messages are dispatched before idle() so that the same round can act on them.
    for (int round = 0; round < 20; ++round) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      editor->idle();
      Sleep(5);
    }
  }
  // Captures the whole window for one pixel, stored row by row. A failed capture gives 0xDEAD
  // instead of indexing an empty vector.
  std::uint32_t shown(int x, int y) {
    std::vector<std::uint32_t> p = test::screenPixels(child, kSceneWidth, kSceneHeight);
    return p.empty() ? 0xDEADu : p[static_cast<std::size_t>(y) * kSceneWidth + x];
  }
  // The messages are posted, not sent, so they pass through the queue in order and are handled
  // inside settle().
  void click(CPoint where) {
    const LPARAM at = MAKELPARAM(where.x, where.y);
    PostMessageA(child, WM_MOUSEMOVE, 0, at);
    PostMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(child, WM_LBUTTONUP, 0, at);
    settle();
  }

  test::TestEffect effect;
  test::TestEditor* editor = nullptr;
  test::CountingListener listener;
  CFrame* frame = nullptr;
  HWND host = nullptr;
  HWND child = nullptr;
  COnOffButton* lamp = nullptr;
};

TEST_F(KitWindow, IsAChildOfTheHostsWindowOfTheEditorsSize) {
  EXPECT_EQ(GetParent(child), host);
  RECT r;
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, kSceneWidth);
  EXPECT_EQ(r.bottom, kSceneHeight);
  EXPECT_EQ(frame->window()->doubleClickTime(), static_cast<int>(GetDoubleClickTime()));
}

TEST_F(KitWindow, ShowsWhatTheLinuxBuildDrawsOfTheSameControls) {
  PngImage drawn;
  ASSERT_TRUE(loadPng(test::fixtureFolder() + "linux-kit-scene.png", drawn))
      << "no Linux picture in " << test::fixtureFolder();
  ASSERT_EQ(drawn.width, kSceneWidth);
  ASSERT_EQ(drawn.height, kSceneHeight);
  std::vector<std::uint32_t> screen = test::screenPixels(child, kSceneWidth, kSceneHeight);
  // Guards the indexing below, as a failed capture comes back empty.
  ASSERT_EQ(screen.size(), drawn.pixels.size());

  // The window shows the frame's picture exactly: present() blitted it.
  int unlike = 0;
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x)
      unlike +=
          screen[static_cast<std::size_t>(y) * kSceneWidth + x] != (frame->pixel(x, y) & 0xFFFFFFu);
  EXPECT_EQ(unlike, 0) << "pixels of the window that are not the frame's";

  // Pictures match the Linux drawing within rounding, and the edges of
  // shapes within a pixel or two (the two rasterisers round sloped edges
  // apart, and where two edges meet both roundings add up), or a shape's
  // edge pixel is left out and the untouched background shows;
  // text may differ by its anti-aliasing, but only a little.
  CBitmap background(132);
  // Accepts a pixel that matches the bare background at the same place, or any Linux pixel in the
  // 5 by 5 square around it, with 2 steps of tolerance per channel. Neighbours beyond the picture
  // are skipped: at (0, 0) only nine remain.
  auto closeBy = [&](int x, int y, std::uint32_t value) {
    if (channelDistance(background.pixels().pixel(x, y) & 0xFFFFFFu, value) <= 2) return true;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int nx = x + dx;
        const int ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= kSceneWidth || ny >= kSceneHeight) continue;
        if (channelDistance(drawn.at(nx, ny) & 0xFFFFFFu, value) <= 2) return true;
      }
    return false;
  };
  int shifted = 0;
  int misplaced = 0;
  int textOff = 0;
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) {
      const std::uint32_t value = screen[static_cast<std::size_t>(y) * kSceneWidth + x];
      const int d = channelDistance(value, drawn.at(x, y) & 0xFFFFFFu);
      if (test::kSceneText.pointInside(CPoint(x, y))) {
        textOff += d > 96;
      } else if (d > 2) {
        // Counted even when closeBy() accepts the pixel, so the limit of 150 bounds how much edge
        // drift is tolerated in total, while a single misplaced pixel fails the test.
        ++shifted;
        misplaced += !closeBy(x, y, value);
      }
    }
  const int textArea = test::kSceneText.width() * test::kSceneText.height();
  EXPECT_EQ(misplaced, 0) << "pixels outside the text not within two pixels of the Linux picture";
  EXPECT_LE(shifted, 150) << "edge pixels away from where the Linux picture has them";
  EXPECT_LE(textOff, textArea / 20) << "text pixels far from the Linux picture";
  // Keeps a picture only when the variable is set; its value is passed on as the file name.
  if (const char* keep = std::getenv("KORVAL_KIT_SCREENSHOT")) frame->snapshot(keep);
}

TEST_F(KitWindow, AClickOnTheLampTurnsItOnAndTheWindowShowsIt) {
  const CPoint middle = test::kSceneLampMiddle;
  const std::uint32_t unlit = shown(middle.x, middle.y);
  click(middle);
  // Press and release together must report one change, not two.
  ASSERT_EQ(listener.values.size(), 1u);
  EXPECT_EQ(listener.values[0], 1.0f);
  EXPECT_EQ(lamp->getValue(), 1.0f);
  const std::uint32_t lit = shown(middle.x, middle.y);
  EXPECT_NE(lit, unlit);
  CBitmap on(147);
  // The expected colour is read from the lamp's bitmap, not written down as a constant.
  EXPECT_EQ(lit, on.pixels().pixel(12, 36) & 0xFFFFFFu);
  click(middle);
  EXPECT_EQ(lamp->getValue(), 0.0f);
  EXPECT_EQ(shown(middle.x, middle.y), unlit);
}

// The window procedure's translation, message by message, as the frame
// takes the events at its next idle.
TEST_F(KitWindow, MessagesBecomeTheKitsEvents) {
  using T = PlatformEvent::Type;
  // Wheel messages carry screen coordinates, unlike the other mouse messages, so the window's
  // origin is added to reach (50, 60) inside it.
  RECT screen;
  GetWindowRect(child, &screen);
  PostMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(30, 40));
  PostMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(31, 41));
  PostMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(32, 42));
  PostMessageA(child, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(32, 42));
  PostMessageA(child, WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(33, 43));
  // The high word holds a signed distance: -120 travels as 0xFF88 and must come out as -1, one
  // notch.
  PostMessageA(child, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-WHEEL_DELTA)),
               MAKELPARAM(screen.left + 50, screen.top + 60));
  PostMessageA(child, WM_KEYDOWN, VK_LEFT, 0);
  // Bit 24 marks an extended key, which tells the keypad's Enter from the main Return.
  PostMessageA(child, WM_KEYDOWN, VK_RETURN, 1 << 24);
  PostMessageA(child, WM_CHAR, 'a', 0);
  PostMessageA(child, WM_CHAR, 0x1b, 0);  // Escape's character: the key came as WM_KEYDOWN

  struct Expected {
    T type;
    CPoint where;
    int buttons;
  };
  const Expected expected[] = {
      {T::kButtonDown, CPoint(30, 40), kLButton | kShift},
      {T::kMotion, CPoint(32, 42), kLButton},  // the two moves as one
      {T::kButtonDown, CPoint(32, 42), kLButton | kRButton},
      {T::kButtonUp, CPoint(33, 43), kRButton},
      {T::kWheel, CPoint(50, 60), kControl},
      {T::kKeyDown, CPoint(), 0},
      {T::kKeyDown, CPoint(), 0},
      {T::kKeyDown, CPoint(), 0},
  };
  std::vector<PlatformEvent> got;
  PlatformEvent e;
  while (frame->window()->nextEvent(e))
    if (e.type != T::kExpose) got.push_back(e);
  // Four key messages were posted but three are expected, since Escape's character must yield
  // nothing. Stopping here on a mismatch also protects the fixed indices below.
  ASSERT_EQ(got.size(), std::size(expected));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].type, expected[i].type) << i;
    // Key events are checked by key alone, further down.
    if (expected[i].type == T::kKeyDown) continue;
    EXPECT_EQ(got[i].where, expected[i].where) << i;
    EXPECT_EQ(got[i].buttons, expected[i].buttons) << i;
  }
  EXPECT_EQ(got[4].distance, -1.0f);
  EXPECT_EQ(got[5].key.virtualKey, kKeyLeft);
  EXPECT_EQ(got[6].key.virtualKey, kKeyEnter);
  EXPECT_EQ(got[7].key.character, 'a');
  EXPECT_EQ(got[7].key.virtualKey, kKeyNone);
}

TEST_F(KitWindow, ADragEndsWhenAnotherWindowTakesTheMouse) {
  using T = PlatformEvent::Type;
  PostMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
  PostMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(35, 45));
  PlatformEvent e;
  std::vector<PlatformEvent> got;
  while (frame->window()->nextEvent(e))
    if (e.type != T::kExpose) got.push_back(e);
  ASSERT_EQ(got.size(), 2u);
  // Holds only after the loop above has drained the queue, because the press takes the capture
  // when it is handled, not when it is posted.
  EXPECT_EQ(GetCapture(), child);
  EXPECT_TRUE(frame->window()->mouseState().buttons & kLButton);

  // Windows tells the child at once that it lost the capture; no button message is posted, so the
  // release below can only come from that loss.
  SetCapture(host);
  got.clear();
  while (frame->window()->nextEvent(e))
    if (e.type != T::kExpose) got.push_back(e);
  ReleaseCapture();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, T::kButtonUp);
  // The last move's position, as losing the capture brings none of its own.
  EXPECT_EQ(got[0].where, CPoint(35, 45));
  EXPECT_EQ(got[0].buttons, 0);
  EXPECT_FALSE(frame->window()->mouseState().buttons & kLButton);
}

TEST_F(KitWindow, ResizingTakesTheHostsWindowAlongWhenTheHostCannot) {
  ASSERT_TRUE(frame->setSize(300, 260));
  settle();
  RECT r;
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 260);
  GetClientRect(host, &r);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 260);
}

TEST_F(KitWindow, TheWaitCursorIsTheSystemsAndTheDestroyedWindowTurnsInvalid) {
  RECT r;
  GetWindowRect(child, &r);
  SetCursorPos(r.left + 100, r.top + 100);
  frame->setCursor(1);
  // Sent, not posted, so the cursor is already set when the call returns. HTCLIENT says that the
  // pointer is over the client area.
  SendMessageA(child, WM_SETCURSOR, reinterpret_cast<WPARAM>(child), MAKELPARAM(HTCLIENT, 0));
  // System cursors are shared, so loading one again gives the same handle and the two can be
  // compared.
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
  frame->setCursor(0);
  SendMessageA(child, WM_SETCURSOR, reinterpret_cast<WPARAM>(child), MAKELPARAM(HTCLIENT, 0));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));

  // Destroying a parent destroys its children, so the frame's window goes without the editor being
  // closed.
  DestroyWindow(host);
  // Keeps TearDown() from destroying the window a second time.
  host = nullptr;
  EXPECT_FALSE(frame->isValid());
  editor->idle();  // harmless on a window that went away
}

}  // namespace
}  // namespace korval
