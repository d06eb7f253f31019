// Persistent settings: named text values under one key path. On Windows
// they live in the registry (settings_store_win.cpp); on Linux the key path
// maps to a settings file (see settings_store_posix.cpp for the mapping), replaced
// atomically on every write.
// user-interface thread only.
#pragma once

namespace korval {

class SettingsStore {
 public:
  static constexpr int kKeyPathCapacity = 256;
  static constexpr int kValueCapacity = 259;  // bytes with the terminating zero

  explicit SettingsStore(const char* keyPath);

  // Makes destination the default (or empty), then reads the value into it;
  // destination holds kValueCapacity bytes. A value that is missing or does
  // not fit answers false and leaves the default in place.
  bool readString(const char* name, char* destination, const char* defaultText);
  // An empty text is never written (answers false).
  bool writeString(const char* name, const char* text);

  const char* keyPath() const { return keyPath_; }

 private:
  char keyPath_[kKeyPathCapacity];
};

}  // namespace korval
