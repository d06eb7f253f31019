// Setting and clearing environment variables in a test, on Linux and on
// Windows alike.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korval::test {

inline void setEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

inline void clearEnvironment(const char* name) {
#if defined(_WIN32)
  _putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

// Variables set or cleared for one test, given back as they were when it
// ends, however it ends.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      if (it->second)
        setEnvironment(it->first.c_str(), it->second->c_str());
      else
        clearEnvironment(it->first.c_str());
    }
  }
  void set(const char* name, const char* value) {
    keep(name);
    setEnvironment(name, value);
  }
  void clear(const char* name) {
    keep(name);
    clearEnvironment(name);
  }

 private:
  void keep(const char* name) {
    const char* value = ::getenv(name);
    kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

}  // namespace korval::test
