// The tick loop: cuts each rendered block into control ticks of one
// millisecond, on one grid that runs on across blocks, applies each queued
// event at the first tick boundary at or after its frame, runs the voices'
// control update and lets every sounding voice render between the
// boundaries. Events, envelopes and filter coefficients therefore change
// only at boundaries, and what is heard does not depend on the block size.
#include "host/platform/fp_modes.h"
#include "instrument/instrument.h"
#include "voice/render_kernels.h"

namespace korval {
namespace {

// The per-pad region edits of controllers 16..63 scale 0..127 so that 64 is
// the middle of the sample: 127 / 128.
constexpr float kRegionScale = 0.9921875f;
constexpr std::int32_t kFirstRegionController = 16;
constexpr std::int32_t kLastRegionController = 63;

// A tick is at least one frame and at most a second's worth of frames at an
// absurd rate; outside that a damaged sample rate would stall the tick loop
// or overflow its arithmetic.
float tickLengthFor(float hostRate) noexcept {
  const float length = hostRate * 0.001f;
  if (!(length >= 1.0f)) return 1.0f;
  return length < 1e6f ? length : 1e6f;
}

// The step of resampled playback, held where the chunk arithmetic of the
// kernels stays meaningful (44100 / step spans 43 Hz .. 45 MHz).
float safePlaybackStep(float step) noexcept {
  if (!(step > 0.0f)) return 1.0f;
  if (step < 1.0f / 1024.0f) return 1.0f / 1024.0f;
  return step < 1024.0f ? step : 1024.0f;
}

}  // namespace

void Instrument::render(float** outputs, std::int32_t frames) noexcept {
  if (!guard_.tryRun()) return;
  // The tick length is formed before the audio modes are set: rounded
  // toward zero, 44.1 would come out a hair short and the tenth tick of
  // every ten would end at frame 440 instead of 441. Rounded to nearest it
  // lies a hair above, so the carried fraction completes each 45-frame
  // tick on time.
  const float tickLength = tickLengthFor(sampleRate_);
  {
    AudioFpModes fpModes;
    // Notes from the editor's keyboard join the queue at the block's start.
    takeEditorNotes();

    if (frames > 0 && outputs != nullptr) {
      const float step = safePlaybackStep(playbackStep_);
      // The tick phase carries across blocks; a damaged value restarts it
      // with a boundary at the block's first frame.
      if (!(tickRemaining_ >= 0.0f && tickRemaining_ < 2e6f)) tickRemaining_ = 0.0f;
      std::int32_t done = 0;
      std::int32_t remaining = frames;
      for (;;) {
        const auto n = static_cast<std::int32_t>(tickRemaining_);
        // A boundary that falls exactly on the block's end belongs to the
        // next block, where it falls on frame 0: the events stamped with
        // that frame come only with the next block.
        if (n >= remaining) {
          tickRemaining_ = tickRemaining_ - static_cast<float>(remaining);
          voices_.render(outputs, done, remaining, step);
          break;
        }
        remaining -= n;
        if (n > 0) {
          voices_.render(outputs, done, n, step);
          done += n;
        }
        // Tick boundary. The fraction of a frame carries over to the next
        // tick, so ten ticks at 44.1 kHz take exactly 441 frames.
        tickRemaining_ = (tickRemaining_ - static_cast<float>(n)) + tickLength;
        dispatchEventsDueBy(done);
        updateVoices();
      }
      // An event still queued when its block ends lies after the block's
      // last boundary, or past the block's end (a host's mistake, taken as
      // its end): its boundary is the next block's first. Restamped to that
      // block's start, it is taken there, ahead of the block's own events,
      // which came after it.
      eventQueue_.restampToBlockStart();
    }
    publishToEditor();
  }
  guard_.endRun();
}

// An event takes effect at the first boundary at or after its own frame,
// never before it, and so at the same frame of the song whatever the
// host's block size. The queue is in the order the events came, which is
// time order within a block.
void Instrument::dispatchEventsDueBy(std::int32_t frame) noexcept {
  while (const QueuedEvent* event = eventQueue_.peek()) {
    if (event->time > frame) break;
    dispatchEvent(*event);
    eventQueue_.pop();
  }
}

void Instrument::dispatchEvent(const QueuedEvent& event) noexcept {
  if (event.kind & kEventProgramChange) {
    if (event.rawValue == 0) selectProgram();
    host_->programChanged();
    return;
  }
  if (event.kind & kEventNoteOn) {
    startNote(event.channel, event.note, event.value);
    return;
  }
  if (event.kind & kEventNoteOff) {
    voices_.noteOff(event.note);
    return;
  }
  const std::int32_t c = event.controller;
  if (c >= kFirstRegionController && c <= kLastRegionController) {
    editRegion(c, event.value);
    return;
  }
  // The channel-mode messages act in their place among the notes, like
  // every other voice change: a note before them in the block stops, one
  // after them plays. (All sound off, all notes off and the mode changes
  // stop every voice at once, without release.)
  switch (c) {
    case 120:
    case 123:
    case 124:
    case 125:
    case 126:
    case 127:
      clearVoices();
      return;
    case 121:
      resetControllers();
      return;
    default:
      break;
  }
  if (event.channel < 0 || event.channel >= 16) return;
  const auto ch = static_cast<std::size_t>(event.channel);
  switch (c) {
    case 7:
      controllers_.volume[ch] = event.value;
      break;
    case 11:
      controllers_.expression[ch] = event.value;
      break;
    case 71:
      controllers_.resonance[ch] = event.value;
      break;
    case 72:
      controllers_.release[ch] = event.value;
      break;
    case 73:
      controllers_.attack[ch] = event.value;
      break;
    case 74:
      controllers_.cutoff[ch] = event.value;
      break;
    default:
      break;  // every other controller, and pitch bend, has no effect
  }
}

void Instrument::editRegion(std::int32_t controller, float value) noexcept {
  if (controller < kFirstRegionController || controller > kLastRegionController) return;
  // Two controllers per kit pad: even moves the start, odd the end.
  const std::int32_t pad = kFirstKitPad + (controller - kFirstRegionController) / 2;
  const bool moveStart = (controller % 2) == 0;
  const float v = value * kRegionScale;
  ProgramData& p = program();
  float start = padParameter(p, pad, Start);
  float end = padParameter(p, pad, End);

  if (moveStart) {
    if (padParameter(p, pad, Lock) >= 0.5f) {
      // A locked region keeps its length and wraps around the sample.
      end = v + (end - start);
      start = v;
      if (end > 1.0f) end -= 1.0f;
      if (end <= 0.0f) end += 1.0f;
    } else {
      start = v;
    }
  } else {
    end = v;
  }
  // Start 1.0 and End 0.0 describe the same points as 0.0 and 1.0.
  if (start == 1.0f) start = 0.0f;
  if (end == 0.0f) end = 1.0f;

  // Straight into the program: the host is not told about these edits.
  storeParameter(p, parameterIndex(pad, Start), start);
  storeParameter(p, parameterIndex(pad, End), end);

  channel_.regionEdited(pad);
}

// What the editor shows of the voices, once per block: the cost is one
// pass over the 48 slots and a lookup of the current pad's entry.
void Instrument::publishToEditor() noexcept {
  std::uint64_t held = 0;
  for (const VoiceSlot& v : voices_.voices()) {
    const std::int32_t pad = v.note - kFirstPadNote;
    if (v.held && pad >= 0 && pad < kPadCount) held |= std::uint64_t{1} << pad;
  }
  float position = -1.0f;
  const std::int32_t current = channel_.currentPad();
  if (current >= 0 && current < kPadCount) {
    if (const SampleEntry* entry = cache_.find(program().pads[current]);
        entry && entry->length > 0) {
      for (const VoiceSlot& v : voices_.voices()) {
        if (v.held && v.sample == entry) {
          position = static_cast<float>(v.position) / static_cast<float>(entry->length);
          break;
        }
      }
    }
  }
  channel_.publishVoices(held, position);
}

}  // namespace korval
