// What the controls ask of the editor, as two small interfaces, so that
// the controls run (and are tested) without an engine behind them.
// user-interface thread only.
#pragma once

namespace korval {

// The keyboard's side of a row dropped on it: the editor assigns library
// or preview samples to kit pads (note 60 + k is kit pad 24 + k).
class KeyboardDropTarget {
 public:
  virtual ~KeyboardDropTarget() = default;
  // The category whose subcategories the browser lists, or -1.
  virtual int chosenCategory() const = 0;
  // Samples in a subcategory of the library (0 when there is none).
  virtual int sampleCount(int category, int subcategory) const = 0;
  // Gives the pad of `note` that library sample with default parameters.
  virtual void assignPadFromLibrary(int note, int category, int subcategory, int sample) = 0;
  // Gives the pad of `note` the sample, preparation and parameters of the
  // preview pad `sourcePad` (0..23).
  virtual void assignPadFromPreview(int note, int sourcePad) = 0;
};

// The pad whose settings the editor shows (0..47, or -1 for none).
class CurrentPadSource {
 public:
  virtual ~CurrentPadSource() = default;
  virtual int currentPad() const = 0;
};

}  // namespace korval
