// Small pieces every part of the core uses: counts, NaN-passing minimum and maximum, and the
// unchecked 1-based view through which the modern face reaches its arrays.
#pragma once

#include <cmath>
#include <cstdint>

namespace erk8::core {

// Counts of work done. They run in 64 bits so that no limit a caller can set makes them overflow.
using Count = std::int64_t;

// Minimum and maximum that pass the second operand through when either is not a number, so a NaN
// step size stays NaN instead of being clamped to a bound.
inline double min2(double a, double b) { return a < b ? a : b; }
inline double max2(double a, double b) { return a > b ? a : b; }
inline double magnitude(double a) { return std::fabs(a); }

// A view of Elem[1..bound] whose subscripts are not checked: the modern face checks every size
// once at entry. It has the interface of the classic face's checked view, so the core's routines
// serve both.
template <class Elem>
class Plain {
 public:
  Plain() = default;
  Plain(Elem* first, std::int32_t bound) : first_(first), bound_(bound) {}

  template <class Other>
  Plain(const Plain<Other>& other) : first_(other.data()), bound_(other.bound()) {}

  Elem& operator()(std::int32_t i) const { return first_[i - 1]; }
  Elem* data() const { return first_; }
  std::int32_t bound() const { return bound_; }

 private:
  Elem* first_ = nullptr;
  std::int32_t bound_ = 0;
};

// True when every component of the view is finite.
template <class View>
bool all_finite(int N, const View& v) {
  for (int i = 1; i <= N; ++i) {
    if (!std::isfinite(v(i))) return false;
  }
  return true;
}

}  // namespace erk8::core
