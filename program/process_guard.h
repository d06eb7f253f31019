// The one exclusion between the user-interface thread and the audio thread.
// The user-interface side enters it around every change of sample frames,
// pad records or voices; the audio side never waits: while the guard is
// held, process skips whole blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace korval {

class ProcessGuard {
 public:
  // user-interface thread: may block until a running block has ended.
  void enter() noexcept {
    if (enterCount.fetch_add(1, std::memory_order_seq_cst) == 0) {
      while (audioRunning.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    }
  }
  // user-interface thread.
  void leave() noexcept { enterCount.fetch_sub(1, std::memory_order_seq_cst); }

  // audio thread: never blocks. Announces the block first and checks the
  // holders second, both sequentially consistent, so that an enter() that
  // has returned is always seen here (and the block is withdrawn again).
  bool tryRun() noexcept {
    audioRunning.store(1, std::memory_order_seq_cst);
    if (enterCount.load(std::memory_order_seq_cst) > 0) {
      audioRunning.store(0, std::memory_order_seq_cst);
      return false;
    }
    return true;
  }
  // audio thread.
  void endRun() noexcept { audioRunning.store(0, std::memory_order_seq_cst); }

  bool held() const noexcept { return enterCount.load(std::memory_order_seq_cst) > 0; }

 private:
  std::atomic<std::int32_t> enterCount{0};
  std::atomic<std::uint8_t> audioRunning{0};
};

// Holds the guard for a scope.
class GuardHold {
 public:
  explicit GuardHold(ProcessGuard& g) noexcept : guard_(g) { guard_.enter(); }
  ~GuardHold() { guard_.leave(); }
  GuardHold(const GuardHold&) = delete;
  GuardHold& operator=(const GuardHold&) = delete;

 private:
  ProcessGuard& guard_;
};

}  // namespace korval
