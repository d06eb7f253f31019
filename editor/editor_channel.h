// What the audio thread tells the editor: the pads whose keys are held,
// the play position of the current pad's voice, the last note played, and
// counters that move when a controller edits the current pad's region, a
// program is loaded or the host writes a parameter. Every field is an
// atomic; the audio side only stores, the editor polls in its idle call.
// The audio thread never calls into the editor.
#pragma once

#include <atomic>
#include <cstdint>

namespace korval {

class EditorChannel {
 public:
  // ---- audio thread: never blocks, never allocates ----
  // Once per block: bit p of heldPads is set while a voice on pad p has its
  // key down; position is the current pad's held voice's place in its
  // sample (0..1), or -1 when none plays.
  void publishVoices(std::uint64_t heldPads, float position) noexcept {
    heldPads_.store(heldPads, std::memory_order_relaxed);
    playPosition_.store(position, std::memory_order_relaxed);
  }
  void notePlayed(std::int32_t note) noexcept {
    if (open()) lastNote_.store(note, std::memory_order_relaxed);
  }
  void regionEdited(std::int32_t pad) noexcept {
    if (open() && currentPad() == pad) regionEdits_.fetch_add(1, std::memory_order_relaxed);
  }
  // any thread (the host may write parameters from the audio thread).
  void parameterWritten() noexcept { parameterWritten_.store(true, std::memory_order_release); }

  // ---- user-interface thread ----
  void programLoaded() noexcept {
    if (open()) programLoads_.fetch_add(1, std::memory_order_relaxed);
  }
  void setOpen(bool open) noexcept { open_.store(open ? 1 : 0, std::memory_order_relaxed); }
  void setCurrentPad(std::int32_t pad) noexcept {
    currentPad_.store(pad, std::memory_order_relaxed);
  }

  // ---- editor's idle call: reads only ----
  bool open() const noexcept { return open_.load(std::memory_order_relaxed) == 1; }
  std::int32_t currentPad() const noexcept { return currentPad_.load(std::memory_order_relaxed); }
  std::uint64_t heldPads() const noexcept { return heldPads_.load(std::memory_order_relaxed); }
  bool anyHeld() const noexcept { return heldPads() != 0; }
  float playPosition() const noexcept { return playPosition_.load(std::memory_order_relaxed); }
  std::int32_t lastNote() const noexcept { return lastNote_.load(std::memory_order_relaxed); }
  std::int32_t regionEditCount() const noexcept {
    return regionEdits_.load(std::memory_order_relaxed);
  }
  std::int32_t programLoadCount() const noexcept {
    return programLoads_.load(std::memory_order_relaxed);
  }
  // Whether a parameter was written since the last call; clears the flag.
  bool takeParameterWrite() noexcept {
    return parameterWritten_.exchange(false, std::memory_order_acquire);
  }

 private:
  std::atomic<std::uint8_t> open_{0};
  std::atomic<std::int32_t> currentPad_{-1};
  std::atomic<std::uint64_t> heldPads_{0};
  std::atomic<float> playPosition_{-1.0f};
  std::atomic<std::int32_t> lastNote_{-1};
  std::atomic<std::int32_t> regionEdits_{0};
  std::atomic<std::int32_t> programLoads_{0};
  std::atomic<bool> parameterWritten_{false};
};

}  // namespace korval
