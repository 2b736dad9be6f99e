// Arrays numbered from 1 whose every subscript is checked against the declared bound.
#pragma once

#include <cstdint>
#include <type_traits>

#include "rec.hpp"

namespace rec {

// A view of Elem[1..bound] in storage owned by someone else, named as the routine declares it.
// A subscript outside 1..bound ends the run through rec_bounds_fault.
template <class Elem>
class Checked {
 public:
  // The core's loops over 1 ... N check that range once and then reach the numbers unchecked.
  static constexpr bool checks_subscripts = true;

  Checked(Elem* first, std::int32_t bound, const char* name)
      : first_(first), bound_(bound > 0 ? bound : 0), name_(name) {}

  // A view of T may be used where a view of const T is declared.
  template <class Other>
    requires std::is_convertible_v<Other*, Elem*>
  Checked(const Checked<Other>& other) : Checked(other.data(), other.bound(), other.name()) {}

  Elem& operator()(std::int32_t i) const {
    // One unsigned compare covers both bounds: i < 1 wraps to a huge value.
    if (static_cast<std::uint32_t>(i) - 1u >= static_cast<std::uint32_t>(bound_)) fault(i);
    return first_[i - 1];
  }

  // Elements first .. first + length - 1 as an array of its own, named `name`. Both ends are
  // checked against this array's bounds; an empty view checks nothing.
  Checked slice(std::int32_t first, std::int32_t length, const char* name) const {
    if (length <= 0) return Checked(first_, 0, name);
    (*this)(first);
    const std::int64_t last = std::int64_t(first) + length - 1;
    if (last > bound_) rec_bounds_fault(Bound::Upper, 1, name_, static_cast<long>(last), bound_);
    return Checked(first_ + (first - 1), length, name);
  }

  Elem* data() const { return first_; }
  std::int32_t bound() const { return bound_; }
  const char* name() const { return name_; }

 private:
  [[noreturn]] void fault(std::int32_t i) const {
    if (i < 1) rec_bounds_fault(Bound::Lower, 1, name_, i, 1);
    rec_bounds_fault(Bound::Upper, 1, name_, i, bound_);
  }

  Elem* first_;
  std::int32_t bound_;
  const char* name_;
};

using RealArray = Checked<double>;
using ConstRealArray = Checked<const double>;
using IntArray = Checked<std::int32_t>;
using ConstIntArray = Checked<const std::int32_t>;

}  // namespace rec
