// Setting and clearing environment variables in a test, on Linux and on
// Windows alike.
#pragma once

#include <stdlib.h>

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

}  // namespace korval::test
