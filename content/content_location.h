// Finding the content file: the library's stored folder first, then the
// user, asked for the file until it is found or they cancel (a bounded
// number of times; then the search gives up as if cancelled). The result
// is remembered, so that a cancelled search is not repeated.
//
// Threads: user-interface thread only; holds the ProcessGuard while the
// user answers.
#pragma once

#include "content/library.h"
#include "program/process_guard.h"

namespace korval {

// Asks the user for the content file.
class FolderPrompt {
 public:
  // user-interface thread; modal. Writes the chosen file's path into path
  // (kPathCapacity bytes) and answers true, or false when cancelled.
  virtual bool chooseContentFile(char* path) = 0;

 protected:
  ~FolderPrompt() = default;
};

class ContentLocator {
 public:
  static constexpr int kMostQuestions = 16;

  ContentLocator(ContentLibrary& library, ProcessGuard& guard) noexcept
      : library_(library), guard_(guard) {}

  // Opens the library from its folder, or shows "KORVAL critical error"
  // and asks prompt (null: no one to ask) for the file; the folder of the
  // chosen file becomes the library's. Answers whether the library opened.
  // After kMostQuestions questions the search is given up as if cancelled.
  bool locate(FolderPrompt* prompt);

  // Whether a search found the library, and whether the user gave up one.
  bool found() const noexcept { return found_; }
  bool cancelled() const noexcept { return cancelled_; }
  // For an instance whose library is set up without a search.
  void markFound() noexcept { found_ = true; }

 private:
  ContentLibrary& library_;
  ProcessGuard& guard_;
  bool found_ = false;
  bool cancelled_ = false;
};

}  // namespace korval
