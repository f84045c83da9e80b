#include "extended.h"

#include <cfenv>

#include "x87_control.h"

namespace rodheat {

void InitFloatingPoint() {
  std::fesetenv(FE_DFL_ENV);
  // The x87 control word, whatever the system or a library before us left
  // in it (programs on MSVC's runtime start with a 53-bit significand): set
  // with the unit's own instructions, as no C library header offers it on
  // every x86 target.
  if constexpr (kX87Unit) WriteX87Control(kX87Extended);
}

}  // namespace rodheat
