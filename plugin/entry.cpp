// The exported entry points: Linux hosts look up VSTPluginMain first, older
// ones look for the historical name "main". Both build one instance. C++ does
// not let a function be called main unless it is the program's main, so the
// second one gets its symbol name through an assembler label.
#include "plugin/engine.h"

extern "C" {

__attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::HostCallback host) {
  return korval::createEffectInstance(host);
}

__attribute__((visibility("default"))) vst2::AEffect* korvalLegacyEntry(
    vst2::HostCallback host) __asm__("main");
vst2::AEffect* korvalLegacyEntry(vst2::HostCallback host) {
  return korval::createEffectInstance(host);
}
}
