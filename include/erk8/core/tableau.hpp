// The method's constants in a number type T, made once per type: the double ones are
// coefficients.hpp's own constants; another real type's are converted from their 64-digit decimal
// values (coefficient_digits.hpp) by NumberTraits<T>::from_digits, never through double; a number
// with a value part of another type (autodiff) takes its value type's constants.
#pragma once

#include <type_traits>

#include "coefficient_digits.hpp"
#include "coefficients.hpp"
#include "number.hpp"

namespace erk8::core {

// Every constant of coefficients.hpp, by name.
#define ERK8_COEFFICIENTS(X) \
  X(C2) X(C3) X(C4) X(C5) X(C6) X(C7) X(C8) X(C9) X(C10) X(C11) X(C12) X(C14) X(C15) X(C16) \
  X(A2_1) X(A3_1) X(A3_2) X(A4_1) X(A4_3) X(A5_1) X(A5_3) X(A5_4) X(A6_1) X(A6_4) X(A6_5) \
  X(A7_1) X(A7_4) X(A7_5) X(A7_6) X(A8_1) X(A8_4) X(A8_5) X(A8_6) X(A8_7) X(A9_1) X(A9_4) \
  X(A9_5) X(A9_6) X(A9_7) X(A9_8) X(A10_1) X(A10_4) X(A10_5) X(A10_6) X(A10_7) X(A10_8) \
  X(A10_9) X(A11_1) X(A11_4) X(A11_5) X(A11_6) X(A11_7) X(A11_8) X(A11_9) X(A11_10) X(A12_1) \
  X(A12_4) X(A12_5) X(A12_6) X(A12_7) X(A12_8) X(A12_9) X(A12_10) X(A12_11) X(B1) X(B6) X(B7) \
  X(B8) X(B9) X(B10) X(B11) X(B12) X(T1) X(T9) X(T12) X(E1) X(E6) X(E7) X(E8) X(E9) X(E10) \
  X(E11) X(E12) X(A14_1) X(A14_7) X(A14_8) X(A14_9) X(A14_10) X(A14_11) X(A14_12) X(A14_13) \
  X(A15_1) X(A15_6) X(A15_7) X(A15_8) X(A15_11) X(A15_12) X(A15_13) X(A15_14) X(A16_1) X(A16_6) \
  X(A16_7) X(A16_8) X(A16_9) X(A16_13) X(A16_14) X(A16_15) X(Q4_1) X(Q4_6) X(Q4_7) X(Q4_8) \
  X(Q4_9) X(Q4_10) X(Q4_11) X(Q4_12) X(Q4_13) X(Q4_14) X(Q4_15) X(Q4_16) X(Q5_1) X(Q5_6) \
  X(Q5_7) X(Q5_8) X(Q5_9) X(Q5_10) X(Q5_11) X(Q5_12) X(Q5_13) X(Q5_14) X(Q5_15) X(Q5_16) \
  X(Q6_1) X(Q6_6) X(Q6_7) X(Q6_8) X(Q6_9) X(Q6_10) X(Q6_11) X(Q6_12) X(Q6_13) X(Q6_14) X(Q6_15) \
  X(Q6_16) X(Q7_1) X(Q7_6) X(Q7_7) X(Q7_8) X(Q7_9) X(Q7_10) X(Q7_11) X(Q7_12) X(Q7_13) X(Q7_14) \
  X(Q7_15) X(Q7_16)

template <class T>
struct Tableau {
#define ERK8_FIELD(NAME) T NAME;
  ERK8_COEFFICIENTS(ERK8_FIELD)
#undef ERK8_FIELD
};

template <class T>
const Tableau<T>& tableau();

// The type of the constants that multiply numbers of type Real: Real itself, or the type of one
// lane (lanes.hpp).
template <class Real>
struct ConstantOf {
  using type = Real;
};

#define ERK8_DOUBLE(NAME) coef::NAME,
inline constexpr Tableau<double> DOUBLE_TABLEAU{ERK8_COEFFICIENTS(ERK8_DOUBLE)};
#undef ERK8_DOUBLE

template <class T>
Tableau<T> converted_tableau() {
  if constexpr (std::is_same_v<ValueOf<T>, T>) {
#define ERK8_CONVERT(NAME) NumberTraits<T>::from_digits(coef::digits::NAME),
    return {ERK8_COEFFICIENTS(ERK8_CONVERT)};
#undef ERK8_CONVERT
  } else {
    const Tableau<ValueOf<T>>& v = tableau<ValueOf<T>>();
#define ERK8_CONVERT(NAME) T(v.NAME),
    return {ERK8_COEFFICIENTS(ERK8_CONVERT)};
#undef ERK8_CONVERT
  }
}

// The constants in T, converted at the first call for that type.
template <class T>
const Tableau<T>& tableau() {
  if constexpr (std::is_same_v<T, double>) {
    return DOUBLE_TABLEAU;
  } else {
    static const Tableau<T> converted = converted_tableau<T>();
    return converted;
  }
}

// The constants in S as the core's routines reach them, c->NAME: for double the handle holds
// nothing and names the constexpr set, so that the compiler folds its constants into the code
// (a reference to the set would be captured by the routines' lambdas and read through); for
// another type it points to the set made at the first call.
template <class S>
class Constants {
 public:
  const Tableau<S>* operator->() const { return set_; }

 private:
  const Tableau<S>* set_ = &tableau<S>();
};

template <>
class Constants<double> {
 public:
  constexpr const Tableau<double>* operator->() const { return &DOUBLE_TABLEAU; }
};

#undef ERK8_COEFFICIENTS

}  // namespace erk8::core
