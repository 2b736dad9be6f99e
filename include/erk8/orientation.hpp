// The direction of integration, and where points lie along it: the one place the modern face
// compares points in time. Exact: a difference is multiplied by +1 or -1, with no tolerance.
#pragma once

namespace erk8::detail {

template <class T>
class Orientation {
 public:
  // From t0 towards t1 (forwards when they are equal).
  Orientation(T t0, T t1) : sign_(t1 < t0 ? -1.0 : 1.0) {}
  // Of a step of signed size h.
  static Orientation of_step(T h) { return Orientation(T(0.0), h); }

  // How far a lies beyond b in the direction of integration: > 0 beyond, < 0 before.
  T beyond(const T& a, const T& b) const { return (a - b) * sign_; }
  bool before(const T& a, const T& b) const { return beyond(a, b) < 0.0; }
  // True for a t from first to last, both included; false for a NaN.
  bool within(const T& t, const T& first, const T& last) const {
    return beyond(t, first) >= 0.0 && beyond(t, last) <= 0.0;
  }

 private:
  T sign_;
};

}  // namespace erk8::detail
