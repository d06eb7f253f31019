// The settings store as a program of its own, so that a test of one build
// can read and write through the other build's store:
//   settings_probe read KEYPATH NAME         prints the value, or fails
//   settings_probe write KEYPATH NAME TEXT
#include <cstdio>
#include <cstring>

#include "host/platform/settings_store.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "read") == 0) {
    korval::SettingsStore store(argv[2]);
    char value[korval::SettingsStore::kValueCapacity];
    if (!store.readString(argv[3], value, nullptr)) return 1;
    std::fputs(value, stdout);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
    korval::SettingsStore store(argv[2]);
    return store.writeString(argv[3], argv[4]) ? 0 : 1;
  }
  std::fputs("usage: settings_probe read KEYPATH NAME | write KEYPATH NAME TEXT\n", stderr);
  return 2;
}
