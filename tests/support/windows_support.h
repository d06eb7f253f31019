// Where the Windows tests find the build's fixtures, and small registry
// helpers.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
// The security descriptor texts need the declarations of windows.h.
#include <sddl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/built_plugin.h"

namespace korval::test {

// Whether windows can be shown: under Wine that needs the run's X server.
// A run that was given one (DISPLAY is set) and still cannot show a window
// is broken, and fails rather than skipping what it came to test.
inline bool displayAvailable() {
  HWND probe = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) {
    const char* display = std::getenv("DISPLAY");
    if (display && display[0]) ADD_FAILURE() << "DISPLAY is " << display << " but no window opens";
    return false;
  }
  DestroyWindow(probe);
  return true;
}

// The folder of the Linux-made fixtures, with its trailing separator.
inline std::string fixtureFolder() { return buildFolder() + "\\fixtures\\"; }

inline bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::vector<std::uint8_t> readWholeFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
  }
  return bytes;
}

// The plug-in keeps its settings in the 64-bit registry view from both
// builds; the helpers look there too unless told otherwise.
constexpr REGSAM kSettingsView = KEY_WOW64_64KEY;

// The text of a registry value, or "<none>".
inline std::string registryText(HKEY root, const char* keyPath, const char* name,
                                REGSAM view = kSettingsView) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, keyPath, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
    return "<none>";
  char value[1024] = {};
  DWORD size = sizeof(value) - 1;
  DWORD type = 0;
  const LONG status =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return "<none>";
  return value;
}

// Removes the key and all below it, in both registry views. The key's
// parent is opened in the view and the tree removed from there, as a key
// made read-only by denyMachineKeyWrites cannot be opened for writing.
inline void removeRegistryKey(HKEY root, const char* keyPath) {
  std::string path = keyPath;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  const std::size_t split = path.rfind('\\');
  const std::string parentPath = split == std::string::npos ? "" : path.substr(0, split);
  const std::string name = path.substr(split == std::string::npos ? 0 : split + 1);
  // An empty name would be the root itself, all of it.
  if (name.empty()) {
    ADD_FAILURE() << "no key named to remove";
    return;
  }
  for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY parent = nullptr;
    if (RegOpenKeyExA(root, parentPath.c_str(), 0, KEY_READ | view, &parent) != ERROR_SUCCESS)
      continue;
    RegDeleteTreeA(parent, name.c_str());
    RegCloseKey(parent);
  }
}

// Makes the key under HKEY_LOCAL_MACHINE as an ordinary user meets it:
// there and readable, but every right to change it denied. Answers whether
// a write is refused now.
inline bool denyMachineKeyWrites(const char* keyPath) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS | kSettingsView,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  PSECURITY_DESCRIPTOR readOnly = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;KR;;;WD)", SDDL_REVISION_1,
                                                           &readOnly, nullptr)) {
    RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, readOnly);
    LocalFree(readOnly);
  }
  RegCloseKey(key);
  HKEY probe = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_SET_VALUE | kSettingsView, &probe) ==
      ERROR_SUCCESS) {
    RegCloseKey(probe);
    return false;
  }
  return true;
}

// What the window shows now, 0x00RRGGBB from the top-left.
inline std::vector<std::uint32_t> screenPixels(HWND window, int width, int height) {
  std::vector<std::uint32_t> out;
  HDC screen = GetDC(window);
  if (!screen) return out;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, dib);
  if (BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY)) {
    GdiFlush();
    auto* p = static_cast<const std::uint32_t*>(bits);
    out.assign(p, p + static_cast<std::size_t>(width) * height);
    for (std::uint32_t& v : out) v &= 0xFFFFFFu;
  }
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(dib);
  ReleaseDC(window, screen);
  return out;
}

}  // namespace korval::test
