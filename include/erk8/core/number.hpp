// What the core needs of its number type T beyond + - * / and comparisons, in one trait that a
// user can specialise: the value that the step-size control decides on, the conversion of the
// method's decimal constants, the rounding unit, and the functions. The defaults serve the
// built-in floating types and class types (Boost.Multiprecision) whose functions are found by
// argument-dependent lookup; erk8/quad.hpp and erk8/autodiff.hpp specialise the trait for
// __float128 and for Boost.Math's autodiff fvar.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdlib>
#include <limits>
#include <string>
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
  static T infinity() { return std::numeric_limits<T>::infinity(); }
  static T quiet_nan() { return std::numeric_limits<T>::quiet_NaN(); }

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
struct NumberTraits : DefaultNumberTraits<T> {
  static constexpr bool defaults = true;  // not specialised
};

namespace detail {

using std::fabs;
using std::isfinite;
using std::pow;
using std::sqrt;

// What the defaults of NumberTraits need: std::numeric_limits, and sqrt, pow, fabs and isfinite
// of std or found by argument-dependent lookup.
template <class T>
concept DefaultFunctions = std::numeric_limits<T>::is_specialized && requires(const T& x) {
  { sqrt(x) } -> std::convertible_to<T>;
  { pow(x, x) } -> std::convertible_to<T>;
  { fabs(x) } -> std::convertible_to<T>;
  { isfinite(x) } -> std::convertible_to<bool>;
};

}  // namespace detail

// What the solver needs of its number type T: the arithmetic of a field with itself and with
// double, comparisons, a conversion from double, and NumberTraits<T>: its defaults for a type
// with std::numeric_limits and the functions found by argument-dependent lookup, or a
// specialisation (erk8/quad.hpp for __float128, erk8/autodiff.hpp for autodiff's fvar).
template <class T>
concept Scalar = std::copy_constructible<T> && std::constructible_from<T, double> &&
                 requires(T a, const T& b, double d) {
                   { a + b } -> std::convertible_to<T>;
                   { a - b } -> std::convertible_to<T>;
                   { a * b } -> std::convertible_to<T>;
                   { a / b } -> std::convertible_to<T>;
                   { -a } -> std::convertible_to<T>;
                   { d * a } -> std::convertible_to<T>;
                   { a * d } -> std::convertible_to<T>;
                   { a < b } -> std::convertible_to<bool>;
                   { a == d } -> std::convertible_to<bool>;
                   a = b;
                 } &&
                 (!requires { NumberTraits<T>::defaults; } || detail::DefaultFunctions<T>);

namespace detail {

// For the entry points of the modern face, in a default template argument: a T that is not a
// Scalar fails there with this message first, and takes the entry point out of the overloads, so
// that nothing is instantiated for it.
template <class T>
constexpr bool require_scalar() {
  static_assert(Scalar<T>,
                "erk8: the number type of y0 must be an erk8::Scalar: + - * / and < with itself "
                "and with double, and sqrt, pow, fabs, isfinite found by argument-dependent "
                "lookup with std::numeric_limits, or a specialisation of erk8::NumberTraits "
                "(include <erk8/quad.hpp> for __float128, <erk8/autodiff.hpp> for autodiff's "
                "fvar)");
  return Scalar<T>;
}

}  // namespace detail

// The value part of x (x itself for a real type).
template <class T>
decltype(auto) value_of(const T& x) {
  return NumberTraits<T>::value(x);
}

template <class T>
using ValueOf = typename NumberTraits<T>::Value;

// x^y where a few digits suffice: the step-size controller's ratios, which only scale the next
// step size. The standard floating types take their own pow (double keeps its bits); another
// type that converts to double takes double's, a small fraction of a multiple-precision pow (in
// cpp_bin_float_50 that costs about two evaluations of Arenstorf's right-hand side per step).
template <class T>
T coarse_pow(const T& x, const T& y) {
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double> ||
                std::is_same_v<T, long double>) {
    return NumberTraits<T>::pow(x, y);
  } else if constexpr (requires { static_cast<double>(x); }) {
    return T(std::pow(static_cast<double>(x), static_cast<double>(y)));
  } else {
    return NumberTraits<T>::pow(x, y);
  }
}

namespace detail {

// The T nearest mantissa * 10^exponent, through its decimal text.
template <class T>
T decimal(int mantissa, int exponent) {
  using V = ValueOf<T>;
  const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
  return T(NumberTraits<V>::from_digits(text.c_str()));
}

// log10 of the value type's epsilon.
template <class T>
ValueOf<T> log10_epsilon() {
  using Math = NumberTraits<ValueOf<T>>;
  return Math::log10(Math::epsilon());
}

}  // namespace detail

// The default rounding unit of T: the epsilon of its value type rounded up to two significant
// digits, so that double keeps 2.3e-16; long double (x87) gets 1.1e-19, __float128 2.0e-34,
// cpp_bin_float_50 5.4e-51.
template <class T>
T default_uround() {
  using V = ValueOf<T>;
  using Math = NumberTraits<V>;
  static const T uround = [] {
    const int exponent = static_cast<int>(Math::floor(detail::log10_epsilon<T>())) - 1;
    const V scaled = Math::epsilon() / Math::pow(V(10), V(exponent));
    return detail::decimal<T>(static_cast<int>(Math::ceil(scaled)), exponent);
  }();
  return uround;
}

// The default tolerance of T: the power of ten nearest epsilon^(3/8), which is 1e-6 for double
// as it always was, 1e-7 for long double, 1e-13 for __float128, 1e-19 for cpp_bin_float_50.
template <class T>
T default_tolerance() {
  using Math = NumberTraits<ValueOf<T>>;
  static const T tolerance = detail::decimal<T>(
      1, static_cast<int>(Math::floor(0.375 * detail::log10_epsilon<T>() + 0.5)));
  return tolerance;
}

}  // namespace erk8
