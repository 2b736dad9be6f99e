// __float128 as the number type of the modern face, with libquadmath: include this header where
// a solve in __float128 is compiled, and link with -lquadmath. GCC has no std::numeric_limits
// and no functions of the C++ library for __float128; NumberTraits takes libquadmath's.
#pragma once

#include <quadmath.h>

#include "core/number.hpp"

namespace erk8 {

template <>
struct NumberTraits<__float128> : DefaultNumberTraits<__float128> {
  using Q = __float128;
  static Q from_digits(const char* text) { return strtoflt128(text, nullptr); }
  static Q epsilon() { return ldexpq(1.0, 1 - FLT128_MANT_DIG); }
  static Q infinity() { return HUGE_VALQ; }
  static Q quiet_nan() { return nanq(""); }
  static Q sqrt(const Q& x) { return sqrtq(x); }
  static Q pow(const Q& x, const Q& y) { return powq(x, y); }
  static Q fabs(const Q& x) { return fabsq(x); }
  static Q log10(const Q& x) { return log10q(x); }
  static Q floor(const Q& x) { return floorq(x); }
  static Q ceil(const Q& x) { return ceilq(x); }
  static bool isfinite(const Q& x) { return finiteq(x) != 0; }
  static bool isnan(const Q& x) { return isnanq(x) != 0; }
};

}  // namespace erk8
