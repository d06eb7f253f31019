// Answers a modal dialog the way a user would: a second thread finds the
// dialog by its title and acts on it while the test's own thread waits in
// the modal call.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace korval::test {

// Waits (up to ten seconds) for a top-level dialog with this title, then
// runs answer on it from this thread.
class DialogAnswerer {
 public:
  DialogAnswerer(std::string title, std::function<void(HWND)> answer)
      : thread_([this, title = std::move(title), answer = std::move(answer)] {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (std::chrono::steady_clock::now() < deadline) {
            if (HWND dialog = FindWindowA("#32770", title.c_str());
                dialog && IsWindowVisible(dialog)) {
              found = true;
              answer(dialog);
              return;
            }
            Sleep(20);
          }
        }) {}
  ~DialogAnswerer() { thread_.join(); }
  std::atomic<bool> found{false};

 private:
  std::thread thread_;
};

}  // namespace korval::test
