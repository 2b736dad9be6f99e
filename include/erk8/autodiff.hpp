// Boost.Math's forward-mode automatic differentiation type fvar as the number type of the modern
// face: a solve returns the solution and its derivatives with respect to the inputs seeded as
// variables. The step-size control decides on the value part alone (NumberTraits::value), so
// the step sizes are plain values and the derivatives are those of the computed solution.
#pragma once

#include <boost/math/differentiation/autodiff.hpp>

#include "core/number.hpp"

namespace erk8 {

template <class Real, std::size_t Order>
struct NumberTraits<boost::math::differentiation::detail::fvar<Real, Order>>
    : DefaultNumberTraits<boost::math::differentiation::detail::fvar<Real, Order>> {
  using Fvar = boost::math::differentiation::detail::fvar<Real, Order>;
  using Value = typename Fvar::root_type;
  static Value value(const Fvar& x) { return static_cast<Value>(x); }
  static bool isfinite(const Fvar& x) { return NumberTraits<Value>::isfinite(value(x)); }
  static bool isnan(const Fvar& x) { return NumberTraits<Value>::isnan(value(x)); }
};

}  // namespace erk8
