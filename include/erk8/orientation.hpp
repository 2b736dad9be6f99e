// The direction of integration, and where points lie along it: the one place the modern face
// compares points in time. Exact: a difference is multiplied by +1 or -1, with no tolerance.
#pragma once

namespace erk8::detail {

class Orientation {
 public:
  // From t0 towards t1 (forwards when they are equal).
  Orientation(double t0, double t1) : sign_(t1 < t0 ? -1.0 : 1.0) {}
  // Of a step of signed size h.
  static Orientation of_step(double h) { return Orientation(0.0, h); }

  // How far a lies beyond b in the direction of integration: > 0 beyond, < 0 before.
  double beyond(double a, double b) const { return (a - b) * sign_; }
  bool before(double a, double b) const { return beyond(a, b) < 0.0; }
  // True for a t from first to last, both included; false for a NaN.
  bool within(double t, double first, double last) const {
    return beyond(t, first) >= 0.0 && beyond(t, last) <= 0.0;
  }

 private:
  double sign_;
};

}  // namespace erk8::detail
