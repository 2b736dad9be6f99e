// Numbers in messages: the shortest text that reads back to the same double (any NaN is "nan");
// a number of another type is shown by its value rounded to double.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

#include "core/number.hpp"

namespace erk8::detail {

inline std::string number(double value) {
  if (std::isnan(value)) return "nan";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The value of a number rounded to double.
template <class T>
double to_double(const T& value) {
  return static_cast<double>(value_of(value));
}

template <class T>
std::string number(const T& value) {
  return number(to_double(value));
}

}  // namespace erk8::detail
