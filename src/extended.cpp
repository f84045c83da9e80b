#include "extended.h"

#include <cfenv>

#if __has_include(<fpu_control.h>)
#include <fpu_control.h>
#endif

namespace rodheat {

void InitFloatingPoint() {
  std::fesetenv(FE_DFL_ENV);
#if defined(_FPU_SETCW) && defined(_FPU_EXTENDED) && defined(_FPU_RC_NEAREST)
  // The x87 control word, whatever the system left in it: 64-bit precision,
  // round to nearest, all six exceptions masked.
  if constexpr (kHardwareExtended) {
    const fpu_control_t control = _FPU_EXTENDED | _FPU_RC_NEAREST | 0x3f;
    _FPU_SETCW(control);
  }
#endif
}

}  // namespace rodheat
