// What the core needs of its number type T beyond + - * / and comparisons, in one trait that a
// user can specialise: the value that the step-size control decides on, the conversion of the
// method's decimal constants, the rounding unit, and the functions. The defaults serve the
// built-in floating types and class types (Boost.Multiprecision) whose functions are found by
// argument-dependent lookup; erk8/quad.hpp and erk8/autodiff.hpp specialise the trait for
// __float128 and for Boost.Math's autodiff fvar.
#pragma once

#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace erk8 {

template <class T>
struct DefaultNumberTraits {
  // The number the step-size control and the stiffness monitor work in: T itself for a real
  // type; the value part for a number that carries derivatives, so that the step sizes are plain
  // values and the derivatives are those of the computed solution.
  using Value = T;
  static const T& value(const T& x) { return x; }

  // The T nearest the decimal text: strtof / strtod / strtold for the built-in types, the string
  // constructor otherwise.
  static T from_digits(const char* text) {
    if constexpr (std::is_same_v<T, float>) {
      return std::strtof(text, nullptr);
    } else if constexpr (std::is_same_v<T, double>) {
      return std::strtod(text, nullptr);
    } else if constexpr (std::is_same_v<T, long double>) {
      return std::strtold(text, nullptr);
    } else {
      return T(text);
    }
  }

  static T epsilon() { return std::numeric_limits<T>::epsilon(); }

  // Found by argument-dependent lookup, std's for the built-in types.
  static T sqrt(const T& x) {
    using std::sqrt;
    return sqrt(x);
  }
  static T pow(const T& x, const T& y) {
    using std::pow;
    return pow(x, y);
  }
  static T fabs(const T& x) {
    using std::fabs;
    return fabs(x);
  }
  static T log10(const T& x) {
    using std::log10;
    return log10(x);
  }
  static T floor(const T& x) {
    using std::floor;
    return floor(x);
  }
  static T ceil(const T& x) {
    using std::ceil;
    return ceil(x);
  }
  static bool isfinite(const T& x) {
    using std::isfinite;
    return isfinite(x);
  }
  static bool isnan(const T& x) {
    using std::isnan;
    return isnan(x);
  }
};

template <class T>
struct NumberTraits : DefaultNumberTraits<T> {};

// The value part of x (x itself for a real type).
template <class T>
decltype(auto) value_of(const T& x) {
  return NumberTraits<T>::value(x);
}

template <class T>
using ValueOf = typename NumberTraits<T>::Value;

}  // namespace erk8
