// Setting and removing environment variables of the test process, on POSIX
// systems and on Windows (where a variable set to "" is removed).
#ifndef RODHEAT_TESTS_ENVIRONMENT_H
#define RODHEAT_TESTS_ENVIRONMENT_H

#include <cstdlib>

namespace rodheat_test {

inline void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

inline void UnsetEnvironment(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace rodheat_test

#endif
