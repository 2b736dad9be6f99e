// Doubles in messages: the shortest text that reads back to the same value (any NaN is "nan").
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace erk8::detail {

inline std::string number(double value) {
  if (std::isnan(value)) return "nan";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

}  // namespace erk8::detail
