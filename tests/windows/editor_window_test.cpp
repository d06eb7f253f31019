// KORVAL.dll's editor in a Windows host's window: a test host loads the
// DLL as a host does, gives effEditOpen its own top-level window, pumps
// its messages and effEditIdle as a host's message loop does, and clicks
// the editor's child window with the mouse messages Windows would send.
// What it shows is read back from the window's screen pixels, and what
// a key plays is heard from processReplacing.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "editor/editor_layout.h"
#include "host/gui/surface_win.h"
#include "host/platform/settings_store.h"
#include "instrument/instrument.h"
#include "instrument/program_files.h"
#include "tests/support/windows_support.h"
#include "tools/host_loader.h"

namespace korval::test {
namespace {

constexpr int kWidth = 535;
constexpr int kCollapsedHeight = 394;
constexpr int kExpandedHeight = 579;

LRESULT CALLBACK hostProcedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcA(hwnd, message, w, l);
}

constexpr DWORD kHostStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;

// Sizes the host's top-level window so that its client area is the editor's.
void fitHostWindow(HWND host, int width, int height) {
  RECT r{0, 0, width, height};
  AdjustWindowRect(&r, kHostStyle, FALSE);
  SetWindowPos(host, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND makeHostWindow(int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = hostProcedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "EditorTestHost";
    registered = RegisterClassA(&wc) != 0;
  }
  HWND host = CreateWindowExA(0, "EditorTestHost", "KORVAL", kHostStyle, 0, 0, 100, 100, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  if (host) fitHostWindow(host, width, height);
  return host;
}

int clientHeight(HWND window) {
  RECT r{};
  return window && GetClientRect(window, &r) ? r.bottom - r.top : -1;
}

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!displayAvailable()) GTEST_SKIP() << "no display for windows";
    if (!fileExists(fixtureFolder() + "unprepared.fxp"))
      GTEST_SKIP() << "no programs in " << fixtureFolder()
                   << " (configure with KORVAL_LINUX_BUILD)";
    // The library is found through the setting, as in a studio.
    ASSERT_TRUE(
        SettingsStore(kSettingsKeyPath).writeString(kContentPathSetting, fixtureFolder().c_str()));
    hostWindow = makeHostWindow(kWidth, kCollapsedHeight);
    ASSERT_NE(hostWindow, nullptr);

    host.canDoAnswer = [this](const char* what) {
      return hostCanSize && std::strcmp(what, "sizeWindow") == 0;
    };
    // A host that resizes its window when the editor asks (when it says it
    // can).
    host.extraCallback = [this](vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void*,
                                float) -> vst2::intptr {
      if (opcode != vst2::audioMasterSizeWindow) return 0;
      sizeRequests.push_back({index, static_cast<int>(value)});
      fitHostWindow(hostWindow, index, static_cast<int>(value));
      return 1;
    };
    ASSERT_TRUE(host.load(builtPluginPath())) << host.error();
    host.open();
    host.setSampleRate(44100.0f);
    host.setBlockSize(512);
    host.resume();
    host.prepareBuffers(512);

    // The program's pad 24 (its note 60) plays the library's frames as
    // they are: the first key of the keyboard plays it.
    program_file::Body body{};
    ASSERT_EQ(program_file::read((fixtureFolder() + "unprepared.fxp").c_str(), body),
              program_file::ReadStatus::kRead);
    ASSERT_EQ(host.dispatch(vst2::effSetChunk, 1, body.size, body.bytes), 4064);
  }
  void TearDown() override {
    if (host.effect()) host.dispatch(vst2::effEditClose);
    host.unload();
    if (hostWindow) DestroyWindow(hostWindow);
  }

  int rectHeight() {
    vst2::ERect* r = nullptr;
    if (host.dispatch(vst2::effEditGetRect, 0, 0, &r) != 1 || !r) return -1;
    return r->bottom - r->top;
  }
  int rectWidth() {
    vst2::ERect* r = nullptr;
    if (host.dispatch(vst2::effEditGetRect, 0, 0, &r) != 1 || !r) return -1;
    return r->right - r->left;
  }
  // A host's message loop with its idle calls, until `done` or three seconds.
  template <class Done>
  bool idleUntil(Done done) {
    const DWORD end = GetTickCount() + 3000;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      host.dispatch(vst2::effEditIdle);
      if (done()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return false;
  }
  bool openEditor() {
    if (host.dispatch(vst2::effEditOpen, 0, 0, hostWindow) != 1) return false;
    child = GetWindow(hostWindow, GW_CHILD);
    return child != nullptr;
  }
  void post(UINT message, WPARAM buttons, int x, int y) {
    PostMessageA(child, message, buttons, MAKELPARAM(x, y));
  }
  void clickMiddleOf(const layout::Box& box) {
    const int x = (box.left + box.right) / 2;
    const int y = (box.top + box.bottom) / 2;
    post(WM_MOUSEMOVE, 0, x, y);
    post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    post(WM_LBUTTONUP, 0, x, y);
  }
  bool expand() {
    clickMiddleOf(layout::place("panel bar").box);
    return idleUntil([&] { return rectHeight() == kExpandedHeight; });
  }
  // The loudest sample of the first output pair over a few blocks.
  float loudness() {
    float peak = 0.0f;
    for (int block = 0; block < 8; ++block) {
      host.processReplacing(512);
      for (int c = 0; c < 2; ++c)
        for (float s : host.outputs()[static_cast<std::size_t>(c)])
          peak = std::max(peak, std::fabs(s));
    }
    return peak;
  }

  tools::PluginHost host;
  HWND hostWindow = nullptr;
  HWND child = nullptr;
  bool hostCanSize = true;
  std::vector<std::array<int, 2>> sizeRequests;
};

TEST_F(EditorWindow, OpensAsAChildOfTheHostsWindowOfTheRectanglesSize) {
  EXPECT_EQ(rectWidth(), kWidth);
  EXPECT_EQ(rectHeight(), kCollapsedHeight);
  ASSERT_TRUE(openEditor());
  EXPECT_EQ(GetParent(child), hostWindow);
  RECT r{};
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, kWidth);
  EXPECT_EQ(r.bottom, kCollapsedHeight);
  // Drawn: the editor's picture is more than its background colour.
  ASSERT_TRUE(idleUntil([&] {
    std::vector<std::uint32_t> p = screenPixels(child, kWidth, kCollapsedHeight);
    return std::set<std::uint32_t>(p.begin(), p.end()).size() > 16;
  })) << "the window shows nothing drawn";
  host.dispatch(vst2::effEditClose);
  EXPECT_EQ(GetWindow(hostWindow, GW_CHILD), nullptr) << "closing destroys the editor's window";
}

// The click expands the editor: the host is asked for the taller window,
// and the editor's window grows with it and shows the lower panel.
TEST_F(EditorWindow, PanelBarClickExpandsTheWindow) {
  ASSERT_TRUE(openEditor());
  ASSERT_TRUE(idleUntil([] { return true; }));
  const std::vector<std::uint32_t> before = screenPixels(child, kWidth, kExpandedHeight);
  ASSERT_TRUE(expand()) << "the click never arrived";
  ASSERT_EQ(sizeRequests.size(), 1u);
  EXPECT_EQ(sizeRequests[0][0], kWidth);
  EXPECT_EQ(sizeRequests[0][1], kExpandedHeight);
  ASSERT_TRUE(idleUntil([&] { return clientHeight(child) == kExpandedHeight; }))
      << "the editor's window is " << clientHeight(child) << " high";
  EXPECT_EQ(clientHeight(hostWindow), kExpandedHeight);

  // The lower panel is drawn where nothing of the editor was before.
  std::vector<std::uint32_t> after;
  ASSERT_TRUE(idleUntil([&] {
    after = screenPixels(child, kWidth, kExpandedHeight);
    int changed = 0;
    for (int y = kCollapsedHeight; y < kExpandedHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
        changed += before.size() == after.size() && before[i] != after[i];
      }
    std::set<std::uint32_t> colours(after.begin() + kCollapsedHeight * kWidth, after.end());
    return changed > kWidth * 20 && colours.size() > 16;
  })) << "the lower panel was not drawn";

  // The screenshot of the expanded editor under Wine, for the documents.
  Surface picture(kWidth, kExpandedHeight);
  ASSERT_TRUE(picture.ok());
  for (std::size_t i = 0; i < after.size(); ++i) picture.pixels[i] = after[i] | 0xFF000000u;
  const std::string shot = buildFolder() + "\\editor-under-wine.png";
  EXPECT_TRUE(writeSurfacePng(picture, shot.c_str())) << shot;

  // And back: the bar at the bottom collapses it again.
  clickMiddleOf(layout::place("expanded panel bar").box);
  ASSERT_TRUE(idleUntil([&] { return rectHeight() == kCollapsedHeight; }));
  EXPECT_TRUE(idleUntil([&] { return clientHeight(child) == kCollapsedHeight; }));
}

// A host that cannot resize: the editor grows its own window and the
// host's.
TEST_F(EditorWindow, PanelBarClickExpandsTheWindowWhenTheHostCannotResize) {
  hostCanSize = false;
  ASSERT_TRUE(openEditor());
  ASSERT_TRUE(expand()) << "the click never arrived";
  EXPECT_TRUE(sizeRequests.empty());
  EXPECT_TRUE(idleUntil([&] { return clientHeight(child) == kExpandedHeight; }))
      << "the editor's window is " << clientHeight(child) << " high";
  EXPECT_TRUE(idleUntil([&] { return clientHeight(hostWindow) == kExpandedHeight; }))
      << "the host's window is " << clientHeight(hostWindow) << " high";
}

// A key held with the mouse sounds its pad until it is let go.
TEST_F(EditorWindow, ClickOnAKeyPlaysItsPad) {
  ASSERT_TRUE(openEditor());
  ASSERT_TRUE(expand());
  EXPECT_EQ(loudness(), 0.0f);
  const layout::Box key = layout::keyBox(0);
  const int x = (key.left + key.right) / 2;
  const int y = key.bottom - 4;
  post(WM_MOUSEMOVE, 0, x, y);
  post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
  float heard = 0.0f;
  ASSERT_TRUE(idleUntil([&] {
    heard = std::max(heard, loudness());
    return heard > 0.05f;
  })) << "the key sounded nothing (loudest "
      << heard << ")";
  post(WM_LBUTTONUP, 0, x, y);
  EXPECT_TRUE(idleUntil([&] { return loudness() == 0.0f; })) << "the note never ended";
}

}  // namespace
}  // namespace korval::test
