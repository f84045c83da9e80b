// Whether the explicit scheme is stable for a number of sections: only
// while its coefficient a is at most 0.5; above that, the rows grow
// without bound.
#ifndef RODHEAT_STABILITY_H
#define RODHEAT_STABILITY_H

namespace rodheat {

struct Stability {
  double coefficient;  // a, as every step computes it
  int mostStable;      // the largest number of sections with a <= 0.5
  bool stable() const { return coefficient <= 0.5; }
};

Stability StabilityOf(int sections);

}  // namespace rodheat

#endif
