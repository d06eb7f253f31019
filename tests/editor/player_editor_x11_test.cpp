// The built plug-in's editor in a real X server, opened as a host opens
// it: a private Xvfb, a host window, the editor through the plug-in's
// dispatcher, clicks made with XTEST, sound heard from processReplacing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "editor/editor_layout.h"
#include "host/gui/ui_scale.h"
#include "host/gui/x11_test_host.h"
#include "host/platform/settings_store.h"
#include "plugin/engine.h"
#include "program/parameter_table.h"
#include "program/program_data.h"
#include "tests/support/built_plugin.h"
#include "tests/support/scratch_folder.h"
#include "tools/host_loader.h"
#include "tools/zsn_writer.h"

namespace korval::test {
namespace {

int openFiles() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

class EditorInHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x = new X11TestHost(); }
  static void TearDownTestSuite() {
    delete x;
    x = nullptr;
  }
  void SetUp() override {
    if (!x->ok()) GTEST_SKIP() << "no X server for the test: " << x->reason();
    ::setenv("KORVAL_UI_SCALE", "1", 1);
    x->resizeWindow(600, 600);
    ASSERT_FALSE(scratch.path().empty());
    ::setenv("KORVAL_SETTINGS_DIR", scratch.path().c_str(), 1);
    // A one-sample library: a second of a loud square wave.
    tools::ZsnSample sample;
    sample.name = "square";
    sample.frames.resize(44100);
    for (std::size_t i = 0; i < sample.frames.size(); ++i)
      sample.frames[i] = (i / 50) % 2 ? 12000 : -12000;
    tools::ZsnLibrary library;
    library.categories.push_back({"Test", {{"Tones", {sample}}}});
    std::string error;
    ASSERT_TRUE(tools::writeFileAtomically(scratch / kContentFileNames[0],
                                           tools::encodeZsn(library), error))
        << error;
    SettingsStore(kSettingsKeyPath)
        .writeString(kContentPathSetting, (scratch.path() + "/").c_str());

    host.canDoAnswer = [this](const char* what) -> vst2::intptr {
      return std::strcmp(what, "sizeWindow") == 0 ? canSizeAnswer : 0;
    };
    host.extraCallback = [this](vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void*,
                                float) -> vst2::intptr {
      if (opcode != vst2::audioMasterSizeWindow) return 0;
      sizeRequests.push_back({index, static_cast<int>(value)});
      return canSizeAnswer > 0 ? 1 : 0;
    };
    ASSERT_TRUE(host.load(builtPluginPath())) << host.error();
    host.open();
    host.setSampleRate(44100.0f);
    host.setBlockSize(512);
    host.resume();
    host.prepareBuffers(512);
  }
  void TearDown() override {
    if (host.effect()) host.dispatch(vst2::effEditClose);
    host.unload();
    ::unsetenv("KORVAL_SETTINGS_DIR");
    ::setenv("KORVAL_UI_SCALE", "1", 1);
  }

  void* parent() const { return reinterpret_cast<void*>(x->window()); }
  bool openEditor() { return host.dispatch(vst2::effEditOpen, 0, 0, parent()) == 1; }
  void idle() { host.dispatch(vst2::effEditIdle); }
  template <class Done>
  bool idleUntil(Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      idle();
      if (done()) return true;
      x->sync();
    }
    return false;
  }
  // The editor opened, and expanded by a click on its panel bar.
  void openExpanded() {
    ASSERT_TRUE(openEditor());
    const layout::Box bar = layout::place("panel bar").box;
    ASSERT_TRUE(x->click((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2));
    ASSERT_TRUE(idleUntil([&] { return rectHeight() == 579; })) << "the click never arrived";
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
  int childHeight() {
    int w = 0, h = 0;
    return x->geometry(x->firstChild(x->window()), w, h) ? h : -1;
  }
  // Kit pad 24 gets the preview pad 0's sample through a chunk, as a song
  // would bring it.
  void loadKitPad() {
    void* data = nullptr;
    ASSERT_EQ(host.dispatch(vst2::effGetChunk, 0, 0, &data), 4064);
    ProgramData program;
    std::memcpy(&program, data, sizeof program);
    ASSERT_NE(program.pads[0].sampleRef.category, kNoSample);
    program.pads[24] = program.pads[0];
    ASSERT_EQ(host.dispatch(vst2::effSetChunk, 0, sizeof program, &program), 4064);
  }
  // The editor's window as the server shows it, once two idle passes in a
  // row leave it the same.
  std::vector<std::uint32_t> settledPicture() {
    const std::uintptr_t child = x->firstChild(x->window());
    int w = 0, h = 0;
    if (!x->geometry(child, w, h)) return {};
    std::vector<std::uint32_t> last;
    for (int pass = 0; pass < 50; ++pass) {
      idle();
      x->sync();
      std::vector<std::uint32_t> now = x->pixels(child, 0, 0, w, h);
      if (!now.empty() && now == last) return now;
      last = std::move(now);
    }
    return last;
  }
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

  static inline X11TestHost* x = nullptr;
  ScratchFolder scratch{"korval-editor-x11"};
  tools::PluginHost host;
  // The host's canDo answer to "sizeWindow": 1 yes, 0 don't know, -1 no.
  vst2::intptr canSizeAnswer = 1;
  std::vector<std::array<int, 2>> sizeRequests;
};

TEST_F(EditorInHost, GetRectAnswersBeforeAndAfterOpen) {
  EXPECT_EQ(rectHeight(), 394);
  ASSERT_TRUE(openEditor());
  EXPECT_EQ(rectHeight(), 394);
  EXPECT_EQ(x->childCount(x->window()), 1);
  EXPECT_EQ(childHeight(), 394);
}

// A real click on the panel bar expands the window; whether the host
// resizes (it says so) or not (the kit resizes its window and the host's).
// Only a yes makes the plug-in ask the host.
TEST_F(EditorInHost, PanelBarClickExpandsTheWindow) {
  for (const vst2::intptr answer : {1, 0, -1}) {
    SCOPED_TRACE(answer);
    canSizeAnswer = answer;
    sizeRequests.clear();
    ASSERT_TRUE(openEditor());
    ASSERT_TRUE(idleUntil([] { return true; }));
    const layout::Box bar = layout::place("panel bar").box;
    ASSERT_TRUE(x->click((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2));
    ASSERT_TRUE(idleUntil([&] { return rectHeight() == 579; })) << "the click never arrived";
    if (answer > 0) {
      ASSERT_EQ(sizeRequests.size(), 1u);
      EXPECT_EQ(sizeRequests[0][0], 535);
      EXPECT_EQ(sizeRequests[0][1], 579);
    } else {
      EXPECT_TRUE(sizeRequests.empty());
      int w = 0, h = 0;
      ASSERT_TRUE(x->geometry(x->window(), w, h));
      EXPECT_EQ(h, 579) << "the host's window grew with the editor";
    }
    EXPECT_TRUE(idleUntil([&] { return childHeight() == 579; }));
    // Collapse again for the next case.
    const layout::Box low = layout::place("expanded panel bar").box;
    ASSERT_TRUE(x->click((low.left + low.right) / 2, (low.top + low.bottom) / 2));
    ASSERT_TRUE(idleUntil([&] { return rectHeight() == 394; }));
    host.dispatch(vst2::effEditClose);
  }
}

TEST_F(EditorInHost, ClickOnAKeyPlaysItsPad) {
  loadKitPad();
  ASSERT_NO_FATAL_FAILURE(openExpanded());
  EXPECT_EQ(loudness(), 0.0f);
  const layout::Box key = layout::keyBox(0);
  ASSERT_TRUE(x->moveTo((key.left + key.right) / 2, key.bottom - 4));
  ASSERT_TRUE(x->press());
  float heard = 0.0f;
  ASSERT_TRUE(idleUntil([&] {
    heard = std::max(heard, loudness());
    return heard > 0.05f;
  })) << "the key sounded nothing";
  ASSERT_TRUE(x->release());
  ASSERT_TRUE(idleUntil([&] { return loudness() == 0.0f; })) << "the note never ended";
}

// Host automation (or a chunk) may leave any float in the shown pad's
// record. Each is drawn as the value the instrument plays it as (the loop's
// arc, the faders, buttons and menus), the editor keeps working, and the
// stored value is left exactly as it came: looking at a program does not
// change it.
TEST_F(EditorInHost, ValuesThatAreNotNumbersOrHugeDrawAsTheValueTheyPlayAs) {
  loadKitPad();
  ASSERT_NO_FATAL_FAILURE(openExpanded());
  const layout::Box key = layout::keyBox(0);
  ASSERT_TRUE(x->click((key.left + key.right) / 2, key.bottom - 4));
  ASSERT_TRUE(idleUntil([&] { return loudness() > 0.0f; })) << "pad 24 was not chosen";
  ASSERT_TRUE(idleUntil([&] { return loudness() == 0.0f; }));
  const int pad = 24;
  vst2::AEffect* e = host.effect();
  auto set = [&](SlotParameter p, float v) { e->setParameter(e, parameterIndex(pad, p), v); };
  auto storedBits = [&](SlotParameter p) {
    const float v = e->getParameter(e, parameterIndex(pad, p));
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return bits;
  };
  // A loop from a quarter to three quarters, so that a damaged end or start
  // moves a visible edge of the arc.
  set(Start, 0.25f);
  set(End, 0.75f);

  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    SlotParameter parameter;
    float stored;
    float playsAs;
  } cases[] = {
      {Start, nan, 0.0f},      {Start, inf, 1.0f},        {Start, -1e30f, 0.0f},
      {End, nan, 1.0f},        {End, -inf, 0.0f},         {End, 1e30f, 1.0f},
      {Attack, nan, 0.0f},     {Volume, inf, 1.0f},       {Release, -inf, 0.0f},
      {Cutoff, 1e30f, 1.0f},   {Resonance, nan, 0.0f},    {PlaybackMode, 1e30f, 1.0f},
      {Reverse, nan, 0.0f},    {FilterActive, inf, 1.0f}, {Lock, nan, 0.0f},
      {FilterType, nan, 0.0f}, {FilterType, 1e30f, 3.0f}, {FilterSlope, -inf, 0.0f},
      {Output, 1e30f, 3.0f},   {Quantize, nan, 0.0f},     {Quantize, 1e30f, 1.0f},
      {Quantize, -inf, 0.0f},
  };
  // The window with a value in the pad's record, by each way a value
  // reaches the editor: a chunk while the pad is shown, the editor opened on
  // the pad, or the pad chosen by its key after the host wrote the value.
  enum Way { kChunkWhileShown, kOpenedOnIt, kChosenByItsKey };
  auto clickKey = [&](int k) {
    const layout::Box b = layout::keyBox(k);
    return x->click((b.left + b.right) / 2, b.bottom - 4);
  };
  auto pictureWith = [&](SlotParameter p, float v, Way way) {
    switch (way) {
      case kChunkWhileShown: {
        void* data = nullptr;
        if (host.dispatch(vst2::effGetChunk, 0, 0, &data) != 4064)
          return std::vector<std::uint32_t>{};
        ProgramData program;
        std::memcpy(&program, data, sizeof program);
        program.parameters[parameterIndex(pad, p)] = v;
        host.dispatch(vst2::effSetChunk, 0, sizeof program, &program);
        break;
      }
      case kOpenedOnIt:
        host.dispatch(vst2::effEditClose);
        set(p, v);
        if (!openEditor()) return std::vector<std::uint32_t>{};
        break;
      case kChosenByItsKey:
        clickKey(2);  // another pad first
        settledPicture();
        set(p, v);
        clickKey(0);
        break;
    }
    return settledPicture();
  };
  // (What is compared shows the arc: a start at 0 is drawn otherwise.)
  for (const Way way : {kChunkWhileShown, kOpenedOnIt, kChosenByItsKey})
    ASSERT_FALSE(pictureWith(Start, 0.0f, way) == pictureWith(Start, 0.25f, way)) << way;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << parameterRow(c.parameter).shortName << " " << c.stored);
    const float before = e->getParameter(e, parameterIndex(pad, c.parameter));
    for (const Way way : {kChunkWhileShown, kOpenedOnIt, kChosenByItsKey}) {
      SCOPED_TRACE(way);
      const std::vector<std::uint32_t> expected = pictureWith(c.parameter, c.playsAs, way);
      ASSERT_FALSE(expected.empty());
      EXPECT_TRUE(pictureWith(c.parameter, c.stored, way) == expected)
          << "drawn otherwise than the value it plays as";
      float stored = c.stored;
      std::uint32_t bits = 0;
      std::memcpy(&bits, &stored, 4);
      EXPECT_EQ(storedBits(c.parameter), bits) << "the stored value changed by being shown";
    }
    set(c.parameter, before);
  }

  // A chunk whose pad has a tempo that is not a number: its tempo shows as
  // the default, the rest of the window as for a pad at that tempo.
  host.dispatch(vst2::effEditClose);
  void* data = nullptr;
  ASSERT_EQ(host.dispatch(vst2::effGetChunk, 0, 0, &data), 4064);
  ProgramData program;
  std::memcpy(&program, data, sizeof program);
  program.pads[pad].tempo = 120.0f;
  ASSERT_EQ(host.dispatch(vst2::effSetChunk, 0, sizeof program, &program), 4064);
  ASSERT_TRUE(openEditor());
  const std::vector<std::uint32_t> expected = settledPicture();
  for (const float tempo : {nan, inf, -1e30f}) {
    SCOPED_TRACE(tempo);
    program.pads[pad].tempo = tempo;
    ASSERT_EQ(host.dispatch(vst2::effSetChunk, 0, sizeof program, &program), 4064);
    const std::vector<std::uint32_t> shown = settledPicture();
    ASSERT_FALSE(shown.empty());
    if (std::isnan(tempo)) {
      EXPECT_TRUE(shown == expected);
    }
  }
  // Still the editor it was: back at its own tempo, the pad's key plays.
  program.pads[pad].tempo = 120.0f;
  ASSERT_EQ(host.dispatch(vst2::effSetChunk, 0, sizeof program, &program), 4064);
  ASSERT_TRUE(x->click((key.left + key.right) / 2, key.bottom - 4));
  EXPECT_TRUE(idleUntil([&] { return loudness() > 0.0f; })) << "the key sounded nothing";
}

// At scale 2 the host makes its window as large as the rectangle says and
// the same clicks at doubled coordinates reach the same controls.
TEST_F(EditorInHost, AtScaleTwoDoubledClicksHitTheSameControls) {
  ::setenv("KORVAL_UI_SCALE", "2", 1);
  loadKitPad();
  ASSERT_TRUE(openEditor());
  EXPECT_EQ(rectWidth(), 1070);
  EXPECT_EQ(rectHeight(), 788);
  x->resizeWindow(rectWidth(), rectHeight());
  int w = 0, h = 0;
  ASSERT_TRUE(x->geometry(x->firstChild(x->window()), w, h));
  EXPECT_EQ(w, 1070);
  EXPECT_EQ(h, 788);
  ASSERT_TRUE(idleUntil([] { return true; }));
  const layout::Box bar = layout::place("panel bar").box;
  ASSERT_TRUE(x->click(bar.left + bar.right, bar.top + bar.bottom));
  ASSERT_TRUE(idleUntil([&] { return rectHeight() == 1158; })) << "the click never arrived";
  ASSERT_EQ(sizeRequests.size(), 1u);
  EXPECT_EQ(sizeRequests[0][0], 1070);
  EXPECT_EQ(sizeRequests[0][1], 1158);
  x->resizeWindow(1070, 1158);
  ASSERT_TRUE(idleUntil([&] { return childHeight() == 1158; }));
  const layout::Box key = layout::keyBox(0);
  ASSERT_TRUE(x->moveTo(key.left + key.right, 2 * (key.bottom - 4)));
  ASSERT_TRUE(x->press());
  float heard = 0.0f;
  ASSERT_TRUE(idleUntil([&] {
    heard = std::max(heard, loudness());
    return heard > 0.05f;
  })) << "the key sounded nothing";
  ASSERT_TRUE(x->release());
  ASSERT_TRUE(idleUntil([&] { return loudness() == 0.0f; }));
}

// Without a setting the editor takes the desktop's font resolution.
TEST_F(EditorInHost, ScaleFollowsTheServersXftDpi) {
  ::unsetenv("KORVAL_UI_SCALE");
  const char* gdk = std::getenv("GDK_SCALE");
  const std::string keptGdk = gdk ? gdk : "";
  ::unsetenv("GDK_SCALE");
  struct Case {
    const char* resources;
    double scale;
  };
  const Case cases[] = {{"Xcursor.size:\t24\nXft.dpi:\t144\n", 1.5},
                        {"Xft.dpi: 192\n", 2.0},
                        {"Xft.antialias:\t1\n", 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources);
    ASSERT_TRUE(x->setResources(c.resources));
    EXPECT_EQ(detectUiScale(true), c.scale);
    ASSERT_TRUE(openEditor());
    EXPECT_EQ(rectWidth(), static_cast<int>(std::ceil(535 * c.scale)));  // whole pixels round up
    host.dispatch(vst2::effEditClose);
  }
  x->setResources("");
  if (!keptGdk.empty()) ::setenv("GDK_SCALE", keptGdk.c_str(), 1);
}

TEST_F(EditorInHost, HundredOpenCloseCyclesLeakNothing) {
  auto cycle = [&] {
    ASSERT_TRUE(openEditor());
    for (int i = 0; i < 3; ++i) idle();
    host.dispatch(vst2::effEditClose);
  };
  // The first cycles fill font and picture caches that live on.
  for (int i = 0; i < 3; ++i) cycle();
  x->sync();
  const int files = openFiles();
  const std::size_t heap = mallinfo2().uordblks;
  for (int i = 0; i < 100; ++i) {
    cycle();
    if (HasFatalFailure()) return;
  }
  x->sync();
  EXPECT_EQ(x->childCount(x->window()), 0) << "every editor window was destroyed";
  EXPECT_EQ(openFiles(), files) << "every connection was closed";
  const std::size_t grown = mallinfo2().uordblks - std::min(heap, mallinfo2().uordblks);
  EXPECT_LT(grown, 512u * 1024) << "heap grew by " << grown << " bytes over 100 cycles";
}

}  // namespace
}  // namespace korval::test
