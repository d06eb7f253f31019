/*
 * Holds at most one module handle per object: open drops the module held before and stores a new
 * handle only on success, symbol looks names up through that handle, and close releases it and
 * nulls it, so closing twice is harmless.
 */
#include <windows.h>

#include <cstdio>

#include "host/platform/shared_library.h"

namespace korval {

bool SharedLibrary::open(const std::string& path, std::string& error) {
  close();
  // No "cannot find the module" box from the system: the caller reports.
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(path.c_str());
  // Taken before SetErrorMode and FormatMessageA run, since a later system call may overwrite the
  // thread's last-error code.
  const DWORD code = GetLastError();
  SetErrorMode(previousMode);
  if (!module) {
    char text[512] = {};
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                        0, text, sizeof(text), nullptr))
      std::snprintf(text, sizeof(text), "error %lu", static_cast<unsigned long>(code));
    error = "cannot load " + path + ": " + text;
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    return false;
  }
  handle_ = module;
  return true;
}

void* SharedLibrary::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void SharedLibrary::close() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

}  // namespace korval
