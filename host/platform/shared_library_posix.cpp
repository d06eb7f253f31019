#include "host/platform/shared_library.h"

#include <dlfcn.h>

namespace korval {

namespace {
// Under the leak checker the library stays mapped after dlclose: once it is
// unmapped, memory that its own static data still reaches has no visible
// root any more and would be reported as lost.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeepLoaded = RTLD_NODELETE;
#else
constexpr int kKeepLoaded = 0;
#endif
}  // namespace

bool SharedLibrary::open(const std::string& path, std::string& error) {
  close();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepLoaded);
  if (!handle_) {
    const char* e = dlerror();
    error = e ? e : "dlopen failed";
    return false;
  }
  return true;
}

void* SharedLibrary::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void SharedLibrary::close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace korval
