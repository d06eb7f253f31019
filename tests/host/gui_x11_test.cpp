// The kit in a real X server: a private Xvfb, a host window, the kit's
// frame as its child, exposes and XTEST clicks handled in idle, resizes,
// hostile parents, and many open/close cycles that leak nothing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <memory>

#include "host/gui/x11_test_host.h"
#include "tests/support/gui_test_support.h"

namespace korval {
namespace {

using test::CountingListener;

// Each test gets a new effect and editor, but the X server and host window are shared by the whole
// suite, so a test that changes the host window must put it back.
class X11Kit : public ::testing::Test {
 protected:
  // Runs once per suite, so X11Resize makes a host of its own through the same static pointer,
  // which the teardown before it has set to null.
  static void SetUpTestSuite() { host = new X11TestHost(); }
  static void TearDownTestSuite() {
    delete host;
    host = nullptr;
  }
  void SetUp() override {
    // The skip returns from here, so effect and editor stay null and the test body does not run.
    if (!host->ok()) GTEST_SKIP() << "no X server for the test: " << host->reason();
    // The record is static and outlives a test; the resize test counts its calls from zero.
    test::RecordingHost::calls.clear();
    test::RecordingHost::canSizeWindow = false;
    effect = std::make_unique<test::TestEffect>();
    editor = new test::TestEditor(effect.get(), 200, 150);
  }
  void* parent() const { return reinterpret_cast<void*>(host->window()); }
  // Idles the editor until `done` or two seconds have passed.
  template <class Done>
  bool idleUntil(Done done) {
    // The loop never sleeps, and the deadline is checked only between passes, so one slow idle can
    // overrun it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      editor->idle();
      if (done()) return true;
      host->sync();
    }
    return false;
  }

  static inline X11TestHost* host = nullptr;
  std::unique_ptr<test::TestEffect> effect;
  test::TestEditor* editor = nullptr;  // owned by the effect
  CountingListener listener;
};

TEST_F(X11Kit, OpensAChildWindowTakesAnExposeAndARealClickAndCloses) {
  ASSERT_TRUE(editor->open(parent()));
  CFrame* frame = editor->getFrame();
  ASSERT_TRUE(frame->isValid());
  EXPECT_EQ(host->childCount(host->window()), 1);
  int w = 0, h = 0;
  ASSERT_TRUE(host->geometry(host->firstChild(host->window()), w, h));
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);

  CBitmap* lamp = new CBitmap(147);
  auto* button = new COnOffButton(CRect(40, 30, 64, 54), &listener, 379, lamp);
  // Drops the test's own reference. The button's reference keeps the bitmap alive for the pixel
  // checks below.
  lamp->forget();
  frame->addView(button);
  ASSERT_TRUE(idleUntil([&] { return frame->exposeCount() > 0; })) << "no expose arrived";
  // What the server shows is the frame's picture.
  std::uintptr_t child = host->firstChild(host->window());
  // Window point (52, 42) less the button's origin (40, 30) is bitmap point (12, 12). The mask
  // leaves the top byte out of the comparison.
  ASSERT_TRUE(idleUntil(
      [&] { return host->pixel(child, 52, 42) == (lamp->pixels().pixel(12, 12) & 0xFFFFFFu); }));

  ASSERT_TRUE(host->click(50, 40));
  ASSERT_TRUE(idleUntil([&] { return !listener.reports.empty(); })) << "the click never arrived";
  EXPECT_EQ(listener.values[0], 1.0f);
  // Row 36 is 12 plus the button's height of 24: the same point one picture further down the
  // bitmap.
  ASSERT_TRUE(idleUntil([&] {
    return host->pixel(child, 52, 42) == (lamp->pixels().pixel(12, 36) & 0xFFFFFFu);
  })) << "the lit frame reached the screen";

  editor->close();
  host->sync();
  EXPECT_EQ(host->childCount(host->window()), 0);
  editor->idle();  // idle with no window does nothing
}

struct ResizeCase {
  bool hostCanSize;
  int parentWidth;  // the host window's width afterwards
  const char* name;
};

class X11Resize : public X11Kit, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(X11Resize, ResizesItsWindowAndTheHostsWhenTheHostCannot) {
  test::RecordingHost::canSizeWindow = GetParam().hostCanSize;
  ASSERT_TRUE(editor->open(parent()));
  ASSERT_TRUE(editor->getFrame()->setSize(300, 250));
  host->sync();
  int w = 0, h = 0;
  ASSERT_TRUE(host->geometry(host->firstChild(host->window()), w, h));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 250);
  ASSERT_TRUE(host->geometry(host->window(), w, h));
  EXPECT_EQ(w, GetParam().parentWidth);
  // The bool compares as a number: exactly one resize request when the host can size its window,
  // none when it cannot.
  EXPECT_EQ(test::RecordingHost::count(test::kResizeWindow), GetParam().hostCanSize);
  editor->close();
  // Put the host window back for the other tests.
  editor->open(parent());
  editor->getFrame()->setSize(600, 600);
  editor->close();
}

INSTANTIATE_TEST_SUITE_P(Hosts, X11Resize,
                         ::testing::Values(ResizeCase{true, 600, "host"},
                                           ResizeCase{false, 300, "self"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11Kit, BadParentsFailQuietly) {
  // The last value has all bits set, more than a 32-bit X window id can hold where pointers are 64
  // bits wide.
  for (std::uintptr_t bad : {std::uintptr_t{0x7ffffff0}, std::uintptr_t{1}, ~std::uintptr_t{0}}) {
    EXPECT_FALSE(editor->open(reinterpret_cast<void*>(bad))) << bad;
    // The frame exists even after a failed open, and the calls below must cope with its having no
    // window.
    ASSERT_NE(editor->getFrame(), nullptr);
    editor->idle();
    editor->getFrame()->setSize(100, 100);
    editor->getFrame()->setCursor(1);
    editor->close();
  }
}

int openFiles() {
  // The count includes the dot entries and the descriptor opendir itself uses. Both calls include
  // them alike, so only the difference between two counts means anything.
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST_F(X11Kit, FiftyOpenCloseCyclesLeakNothing) {
  auto cycle = [&] {
    ASSERT_TRUE(editor->open(parent()));
    CBitmap* back = new CBitmap(132);
    editor->getFrame()->setBackground(back);
    back->forget();
    editor->getFrame()->addView(new CTextEdit(CRect(10, 10, 90, 24), nullptr, 1, "120.00"));
    editor->getFrame()->setCursor(1);
    for (int i = 0; i < 3; ++i) editor->idle();
    editor->close();
    editor->idle();
  };
  // The first cycles fill font and picture caches that live on.
  for (int i = 0; i < 3; ++i) cycle();
  host->sync();
  int files = openFiles();
  std::size_t heap = mallinfo2().uordblks;
  for (int i = 0; i < 50; ++i) {
    cycle();
    // A failed ASSERT inside the lambda leaves only the lambda, so the test has to stop itself
    // here.
    if (HasFatalFailure()) return;
  }
  host->sync();
  EXPECT_EQ(host->childCount(host->window()), 0) << "every kit window was destroyed";
  EXPECT_EQ(openFiles(), files) << "every connection was closed";
  // The sizes are unsigned, so a shrunken heap must not wrap: from 1000 to 900 gives 900 - 900 =
  // 0, from 1000 to 1500 gives 500.
  std::size_t grown = mallinfo2().uordblks - std::min(heap, mallinfo2().uordblks);
  EXPECT_LT(grown, 256u * 1024) << "heap grew by " << grown << " bytes over 50 cycles";
}

}  // namespace
}  // namespace korval
