// Fixtures of the content tests: a temporary folder, small content files
// built with the pack writer, the content components of one instance
// without voices, and scripted stand-ins for the message box and the
// system file dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/content_location.h"
#include "content/library.h"
#include "content/pad_assignment.h"
#include "content/sample_cache.h"
#include "host/platform/file_selector.h"
#include "host/platform/message_box.h"
#include "program/process_guard.h"
#include "program/program_data.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_environment.h"
#include "tools/zsn_writer.h"

namespace korval::test {

using TempFolder = ScratchFolder;

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline void putInt32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
  std::memcpy(&bytes[at], &value, 4);
}

// A sample whose frame i of channel c is (c + 1) * 100 + i, so that every
// word read back tells where it came from.
inline tools::ZsnSample rampSample(const std::string& name, float tempo, std::int32_t length,
                                   bool stereo = false, bool masked = false) {
  tools::ZsnSample s;
  s.name = name;
  s.tempo = tempo;
  s.stereo = stereo;
  s.masked = masked;
  for (int c = 0; c < (stereo ? 2 : 1); ++c)
    for (std::int32_t i = 0; i < length; ++i)
      s.frames.push_back(static_cast<std::int16_t>((c + 1) * 100 + i));
  return s;
}

// Three categories out of name order ("beta", "Alpha", "gamma"), with an
// empty subcategory and an empty category among them.
inline tools::ZsnLibrary smallLibrary() {
  tools::ZsnLibrary lib;
  lib.categories.push_back(
      {"beta", {{"one", {rampSample("b0", 100.0f, 40), rampSample("b1", 90.0f, 30, true)}}}});
  lib.categories.push_back(
      {"Alpha",
       {{"first",
         {rampSample("a0", 120.0f, 50, false, true), rampSample("a1", 125.0f, 20, true, true),
          rampSample("a2", 80.0f, 10)}},
        {"empty", {}}}});
  lib.categories.push_back({"gamma", {}});
  return lib;
}

class ScriptedMessages final : public MessageSink {
 public:
  ScriptedMessages() : previous_(setMessageSink(this)) {}
  ~ScriptedMessages() override { setMessageSink(previous_); }
  void show(const char* caption, const char* text) override { shown.push_back({caption, text}); }

  struct Message {
    std::string caption, text;
  };
  std::vector<Message> shown;

 private:
  MessageSink* previous_;
};

// Answers the queued paths one per run (nullopt = the user cancels);
// with nothing queued it cancels.
class ScriptedDialog final : public SystemFileDialog {
 public:
  ScriptedDialog() : previous_(setSystemFileDialog(this)) {}
  ~ScriptedDialog() override { setSystemFileDialog(previous_); }
  int run(FileRequest& request) override {
    Request seen{request.save, request.title, request.initialPath ? request.initialPath : "", {}};
    for (int i = 0; i < request.typeCount; ++i) seen.types.push_back(request.types[i]);
    requests.push_back(seen);
    if (request.returnPath && request.returnPath[0] != 0) returnPathWasEmptied = false;
    if (answers.empty() || !answers.front()) {
      if (!answers.empty()) answers.pop_front();
      return 0;
    }
    const std::string path = *answers.front();
    answers.pop_front();
    std::snprintf(request.returnPath, static_cast<std::size_t>(request.returnCapacity), "%s",
                  path.c_str());
    return 1;
  }

  struct Request {
    bool save;
    std::string title, initialPath;
    std::vector<FileType> types;
  };
  std::deque<std::optional<std::string>> answers;
  std::vector<Request> requests;
  bool returnPathWasEmptied = true;

 private:
  SystemFileDialog* previous_;
};

// What the content components ask of the voices, recorded: no voice plays
// in the content tests, the voice tests show what the pool does when asked.
class RecordedStops final : public VoiceStopper, public PreparationObserver {
 public:
  void stopVoicesOf(const SampleEntry& entry) noexcept override { entries.push_back(&entry); }
  void stopHeldVoicesOfPad(std::int32_t pad) noexcept override { pads.push_back(pad); }
  void preparing(bool) override {}

  bool stopped(const SampleEntry* entry) const {
    for (const SampleEntry* e : entries)
      if (e == entry) return true;
    return false;
  }
  std::vector<const SampleEntry*> entries;
  std::vector<std::int32_t> pads;
};

// The content components of one instance over its program record, as the
// instrument puts them together: every pad starts cleared.
class ContentParts {
 public:
  ContentParts() {
    for (int pad = 0; pad < kPadCount; ++pad) pads_.assignSample(pad, -1, -1, -1);
  }
  ~ContentParts() {
    for (const PadSource& source : program_.pads) cache_.release(source);
  }
  ContentParts(const ContentParts&) = delete;
  ContentParts& operator=(const ContentParts&) = delete;

  ProgramData& program() { return program_; }
  ContentLibrary& contentLibrary() { return library_; }
  ContentLocator& contentLocator() { return locator_; }
  SampleCache& sampleCache() { return cache_; }
  PadOperations& pads() { return pads_; }
  ProcessGuard& processGuard() { return guard_; }
  RecordedStops& voices() { return voices_; }

 private:
  ProgramData program_{};
  ProcessGuard guard_;
  ContentLibrary library_;
  ContentLocator locator_{library_, guard_};
  RecordedStops voices_;
  SampleCache cache_{library_, guard_, voices_, voices_};
  PadOperations pads_{program_, library_, cache_, guard_, voices_};
};

// Content components whose settings live in a folder of their own and
// whose content folder is `folder` (with its trailing separator).
class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setEnvironment("KORVAL_SETTINGS_DIR", settings.path().c_str());
    clearEnvironment("DISPLAY");
    clearEnvironment("WAYLAND_DISPLAY");
    parts = std::make_unique<ContentParts>();
  }
  void TearDown() override { parts.reset(); }

  std::string folderPath() const { return content.path() + "/"; }
  void writeLibrary(const tools::ZsnLibrary& lib) {
    writeFile(content / "KORVAL-DEMO.zsn", tools::encodeZsn(lib));
  }
  void pointAtContent() { parts->contentLibrary().setFolder(folderPath().c_str()); }
  bool openLibrary(const tools::ZsnLibrary& lib) {
    writeLibrary(lib);
    pointAtContent();
    return parts->contentLibrary().open(0);
  }
  int usedEntries() const {
    int n = 0;
    for (const SampleEntry& e : parts->sampleCache().entries()) n += e.refCount > 0 ? 1 : 0;
    return n;
  }

  TempFolder settings;
  TempFolder content;
  ScriptedMessages messages;
  ScriptedDialog dialog;
  std::unique_ptr<ContentParts> parts;
};

}  // namespace korval::test
