// `korval probe`: what a host sees when it loads the plug-in.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/commands.h"
#include "tools/host_loader.h"
#include "tools/plugin_path.h"

namespace korval::tools {

// Returns 2 for a wrong command line, 1 when the plug-in cannot be loaded and 0 otherwise. The
// descriptive queries run before the effect is opened; one block is processed at the end.
int runProbe(int argc, char** argv) {
  std::string plugin;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) {
      plugin = argv[++i];
    } else {
      // Help and an unknown argument print the same text and differ only in stream and exit code.
      const bool help = asksForHelp(argv[i]);
      std::fprintf(help ? stdout : stderr, "usage: korval probe [--plugin PATH]\n");
      return help ? 0 : 2;
    }
  }
  if (plugin.empty()) plugin = defaultPluginPath();

  PluginHost host;
  if (!host.load(plugin)) {
    std::fprintf(stderr, "korval probe: %s\n", host.error().c_str());
    return 1;
  }
  vst2::AEffect* e = host.effect();
  // Made unsigned so that the shifts below bring in no sign bits. The highest byte prints first:
  // 0x41424344 shows as ABCD.
  const std::uint32_t id = static_cast<std::uint32_t>(e->uniqueID);
  std::printf("plug-in     %s\n", plugin.c_str());
  std::printf("effect      %s\n", host.stringOf(vst2::effGetEffectName, 0, 64).c_str());
  std::printf("product     %s\n", host.stringOf(vst2::effGetProductString, 0, 64).c_str());
  std::printf("vendor      %s (version %ld)\n",
              host.stringOf(vst2::effGetVendorString, 0, 64).c_str(),
              static_cast<long>(host.dispatch(vst2::effGetVendorVersion)));
  std::printf("identifier  %c%c%c%c (0x%08X), version %d\n", static_cast<char>(id >> 24),
              static_cast<char>(id >> 16), static_cast<char>(id >> 8), static_cast<char>(id), id,
              e->version);
  std::printf("VST version %ld, category %ld\n",
              static_cast<long>(host.dispatch(vst2::effGetVstVersion)),
              static_cast<long>(host.dispatch(vst2::effGetPlugCategory)));
  std::printf("inputs %d, outputs %d, parameters %d, programs %d, flags 0x%X\n", e->numInputs,
              e->numOutputs, e->numParams, e->numPrograms, e->flags);
  std::printf("outputs    ");
  for (int i = 0; i < e->numOutputs; ++i) {
    // Zeroed anew for each output, so a label cannot carry over from the one before.
    vst2::VstPinProperties pin{};
    if (host.dispatch(vst2::effGetOutputProperties, i, 0, &pin)) std::printf(" %s", pin.label);
  }
  std::printf("\nparameters  %s, %s, ..., %s\n", host.stringOf(vst2::effGetParamName, 0).c_str(),
              host.stringOf(vst2::effGetParamName, 1).c_str(),
              host.stringOf(vst2::effGetParamName, e->numParams - 1).c_str());
  const char* canDos[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstMidiEvent",
                          "receiveVstTimeInfo"};
  std::printf("can do     ");
  for (const char* c : canDos) {
    // The opcode's data pointer is not const, so the literal is copied into a writable buffer.
    char text[64];
    std::snprintf(text, sizeof(text), "%s", c);
    // The answer is printed raw; by VST 2 convention 1 is yes, -1 is no and 0 is don't know.
    std::printf(" %s=%ld", c, static_cast<long>(host.dispatch(vst2::effCanDo, 0, 0, text)));
  }
  std::printf("\n");

  // Rate and block size are set before resume, and the buffers are prepared for the same 512
  // frames that are then processed.
  host.open();
  host.setSampleRate(44100.0f);
  host.setBlockSize(512);
  host.resume();
  host.prepareBuffers(512);
  host.processReplacing(512);
  std::printf("resume      asked for MIDI: %s; one block of 512 frames processed\n",
              host.wantsMidi ? "yes" : "no");
  // The effect is suspended while its library is still loaded; wantsMidi is read above, after
  // resume has run.
  host.suspend();
  host.unload();
  return 0;
}

}  // namespace korval::tools
