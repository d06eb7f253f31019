// A plug-in module loaded as a host loads it: opened by its path, asked for
// an entry point by name, closed again. dlopen on Linux, LoadLibrary on
// Windows.
// user-interface thread only.
#pragma once

#include <string>

namespace korval {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary() { close(); }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Answers false with error set when the module cannot be loaded.
  bool open(const std::string& path, std::string& error);
  // The address of an exported name, or null.
  void* symbol(const char* name) const;
  void close();
  bool isOpen() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace korval
