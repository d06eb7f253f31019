/*
 * Passes calls between the effect and the attached editor, in both directions. The object exists
 * before its editor does, so each host call checks for one and otherwise answers false, -1 or
 * nothing. Requests going back check for the effect in the same way.
 */
#include "plugin/vst2_editor.h"

namespace korval {

Vst2Editor::Vst2Editor(vst2::AudioEffectX* effect) : vst2::AEffEditor(effect) {
  if (effect) effect->setEditor(this);
}

Vst2Editor::~Vst2Editor() { delete editor_; }

// Deletes the editor held before, if there is one.
void Vst2Editor::attach(AEffGUIEditor* editor) {
  delete editor_;
  editor_ = editor;
}

bool Vst2Editor::getRect(vst2::ERect** rect) {
  EditorRect* own = nullptr;
  if (!rect || !editor_ || !editor_->getRect(&own) || !own) return false;
  // Copied into a member because the host keeps only a pointer, which must outlive this call.
  rect_ = {own->top, own->left, own->bottom, own->right};
  *rect = &rect_;
  return true;
}

bool Vst2Editor::open(void* parentWindow) { return editor_ && editor_->open(parentWindow); }

void Vst2Editor::close() {
  if (editor_) editor_->close();
}

void Vst2Editor::idle() {
  if (editor_) editor_->idle();
}

vst2::int32 Vst2Editor::onKeyDown(vst2::int32 character, vst2::int32 virtualKey,
                                  vst2::int32 modifiers) {
  return editor_ ? editor_->onKeyDown(character, virtualKey, modifiers) : -1;
}

bool Vst2Editor::onWheel(float distance) { return editor_ && editor_->onWheel(distance); }

void Vst2Editor::postUpdate() {
  if (editor_) editor_->postUpdate();
}

bool Vst2Editor::resizeWindow(int width, int height) {
  vst2::AudioEffectX* fx = effect();
  // A host that answers zero or less is not asked to resize.
  return fx && fx->canHostDo("sizeWindow") > 0 && fx->sizeWindow(width, height);
}

void Vst2Editor::hostIdle() {
  if (effect_) effect_->masterIdle();
}

void Vst2Editor::beginEdit(std::int32_t index) {
  if (vst2::AudioEffectX* fx = effect()) fx->beginEdit(index);
}

void Vst2Editor::endEdit(std::int32_t index) {
  if (vst2::AudioEffectX* fx = effect()) fx->endEdit(index);
}

}  // namespace korval
