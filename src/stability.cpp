#include "stability.h"

#include "extended.h"

namespace rodheat {

Stability StabilityOf(int sections) {
  // The coefficient grows with the number of sections: the last number
  // before it passes 0.5, by the program's own arithmetic.
  int most = 0;
  while (Coefficient(most + 1) <= 0.5) ++most;
  return {Coefficient(sections), most};
}

}  // namespace rodheat
