// Settings on Windows: REG_SZ values under the key path in the registry.
//
// The machine-wide key (HKEY_LOCAL_MACHINE) is where the values belong, so
// that every user of the machine shares them, and it is always read first.
// Ordinary users may not write there, though: when a write to the machine
// key fails, the value goes to the same key path under HKEY_CURRENT_USER,
// and from then on reads find it there. A per-user value exists only
// because the machine key refused the newer text, so when both hold the
// value the per-user one is the answer; a later write that the machine key
// takes removes the per-user copy, so that the two never disagree for long.
//
// 32-bit programs on 64-bit Windows see a registry view of their own under
// Software unless they ask for the 64-bit one. Both builds of the plug-in
// ask for it, so that a 32-bit and a 64-bit host on one machine share the
// settings. (32-bit Windows has one view and ignores the request.)
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/platform/settings_store.h"

namespace korval {

namespace {

constexpr REGSAM kSharedView = KEY_WOW64_64KEY;

// Reads one string value; false when the key or the value is missing, is
// not text, or does not fit with its terminating zero.
bool readFrom(HKEY root, const char* keyPath, const char* name, char* destination) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, keyPath, 0, KEY_QUERY_VALUE | kSharedView, &key) != ERROR_SUCCESS)
    return false;
  char value[SettingsStore::kValueCapacity] = {};
  DWORD type = 0;
  DWORD size = sizeof(value);
  const LONG status =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // The registry keeps whatever bytes were stored: the zero may be missing.
  if (size == 0 || value[size - 1] != 0) {
    if (size >= sizeof(value)) return false;
    value[size] = 0;
  }
  std::memcpy(destination, value, std::strlen(value) + 1);
  return true;
}

bool writeTo(HKEY root, const char* keyPath, const char* name, const char* text) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | kSharedView,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  RegFlushKey(root);
  const LONG status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                     static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(key);
  RegFlushKey(root);
  return status == ERROR_SUCCESS;
}

void removeFrom(HKEY root, const char* keyPath, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, keyPath, 0, KEY_SET_VALUE | kSharedView, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

}  // namespace

SettingsStore::SettingsStore(const char* keyPath) {
  std::snprintf(keyPath_, sizeof(keyPath_), "%s", keyPath ? keyPath : "");
}

bool SettingsStore::readString(const char* name, char* destination, const char* defaultText) {
  std::snprintf(destination, kValueCapacity, "%s", defaultText ? defaultText : "");
  if (!name || !name[0]) return false;
  char machine[kValueCapacity];
  char user[kValueCapacity];
  const bool fromMachine = readFrom(HKEY_LOCAL_MACHINE, keyPath_, name, machine);
  const bool fromUser = readFrom(HKEY_CURRENT_USER, keyPath_, name, user);
  if (!fromMachine && !fromUser) return false;
  const char* value = fromUser ? user : machine;
  std::memcpy(destination, value, std::strlen(value) + 1);
  return true;
}

bool SettingsStore::writeString(const char* name, const char* text) {
  if (!text || text[0] == 0) return false;
  if (!name || !name[0]) return false;
  if (writeTo(HKEY_LOCAL_MACHINE, keyPath_, name, text)) {
    removeFrom(HKEY_CURRENT_USER, keyPath_, name);
    return true;
  }
  return writeTo(HKEY_CURRENT_USER, keyPath_, name, text);
}

}  // namespace korval
