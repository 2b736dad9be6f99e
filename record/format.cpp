// Formatting of one item into a numeric field, and of a real for a free-form record.
//
// Digits come from std::to_chars with a precision, which expands the exact binary value of the
// double and rounds it once to the requested digit: to nearest, an exact tie to the even digit
// (F5.2 of 0.125 gives 0.12, of 0.375 gives 0.38). No intermediate decimal string is rounded again.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "rec.hpp"

namespace rec {
namespace {

// The field as written in a layout, for messages: I4, F5.2, E18.10, D8.2.
std::string describe(const Field& field) {
  switch (field.kind) {
    case Field::Kind::Integer:
      return "I" + std::to_string(field.width);
    case Field::Kind::Fixed:
      return "F" + std::to_string(field.width) + "." + std::to_string(field.digits);
    case Field::Kind::Exponent:
      return field.letter + std::to_string(field.width) + "." + std::to_string(field.digits);
    case Field::Kind::Text:
      return "a text field";
    case Field::Kind::Blanks:
      return "a blank field";
  }
  return "a field";
}

std::string describe(Item::Kind kind) {
  switch (kind) {
    case Item::Kind::None:
      return "no item";
    case Item::Kind::Real:
      return "a real";
    case Item::Kind::Integer:
      return "an integer";
    case Item::Kind::Text:
      return "a text";
  }
  return "an item";
}

void require(const Field& field, const Item& item, Item::Kind kind) {
  if (item.kind() != kind) {
    throw RecordError("the field " + describe(field) + " takes " + describe(kind) + ", not " +
                      describe(item.kind()));
  }
}

// The text right-justified in width columns, or width asterisks when it is longer.
std::string justify(const std::string& text, int width) {
  const auto columns = static_cast<std::size_t>(width);
  if (text.size() > columns) return std::string(columns, '*');
  return std::string(columns - text.size(), ' ') + text;
}

// A signed number whose magnitude is `body`; the zero before the decimal point is dropped only
// when the field would otherwise overflow, and only when a digit follows the point.
std::string place_number(bool negative, std::string body, int width) {
  const std::size_t length = body.size() + (negative ? 1 : 0);
  if (length > static_cast<std::size_t>(width) && body.size() > 2 && body.starts_with("0."))
    body.erase(0, 1);
  return justify((negative ? "-" : "") + body, width);
}

// NaN, Infinity or Inf (the short form when the long one does not fit), signed for infinities.
std::string place_non_finite(double value, int width) {
  if (std::isnan(value)) return justify("NaN", width);
  const std::string sign = value < 0 ? "-" : "";
  const std::string long_form = sign + "Infinity";
  return justify(long_form.size() <= static_cast<std::size_t>(width) ? long_form : sign + "Inf",
                 width);
}

// The exact decimal expansion of a finite, non-negative value rounded to `precision` digits.
std::string exact_digits(double magnitude, std::chars_format format, int precision) {
  // The integer part of a double has at most 309 digits; the rest is the requested precision.
  std::string buffer(static_cast<std::size_t>(precision) + 330, '\0');
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, format, precision);
  buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
  return buffer;
}

// Fw.d: d decimals; with d = 0 the value still ends in a decimal point.
std::string fixed_body(double magnitude, int decimals) {
  std::string body = exact_digits(magnitude, std::chars_format::fixed, decimals);
  if (decimals == 0) body += '.';
  return body;
}

// The exponent part: the letter, the sign and two digits, or without the letter and with three
// digits when the exponent is beyond +-99.
std::string exponent_part(int exponent, char letter) {
  const int magnitude = std::abs(exponent);
  std::string digits = std::to_string(magnitude);
  const std::size_t columns = magnitude > 99 ? 3 : 2;
  digits.insert(0, columns - digits.size(), '0');
  const char sign = exponent < 0 ? '-' : '+';
  return magnitude > 99 ? sign + digits : std::string{letter, sign} + digits;
}

// Ew.d: 0.d1d2...dd times ten to the exponent, with d1 != 0 unless the value is zero.
std::string exponent_body(double magnitude, int digits, char letter) {
  // to_chars writes d1.d2...dd e+x, already carried over into the next power of ten when the
  // rounding demands it.
  const std::string scientific = exact_digits(magnitude, std::chars_format::scientific, digits - 1);
  const std::size_t e = scientific.find('e');
  std::string mantissa = scientific.substr(0, 1);
  if (digits > 1) mantissa += scientific.substr(2, e - 2);
  const int shown = std::atoi(scientific.c_str() + e + 1);
  const int exponent = magnitude == 0.0 ? 0 : shown + 1;
  return "0." + mantissa + exponent_part(exponent, letter);
}

std::string format_real(const Field& field, double value) {
  if (!std::isfinite(value)) return place_non_finite(value, field.width);
  const double magnitude = std::fabs(value);
  const std::string body = field.kind == Field::Kind::Fixed
                               ? fixed_body(magnitude, field.digits)
                               : exponent_body(magnitude, field.digits, field.letter);
  return place_number(std::signbit(value), body, field.width);
}

}  // namespace

std::string format_field(const Field& field, const Item& item) {
  if (field.kind == Field::Kind::Text || field.kind == Field::Kind::Blanks) {
    throw RecordError(describe(field) + " takes no item");
  }
  if (field.width < 1 || field.digits < (field.kind == Field::Kind::Exponent ? 1 : 0)) {
    throw RecordError("the field " + describe(field) + " has no valid width or digit count");
  }
  if (field.kind == Field::Kind::Integer) {
    require(field, item, Item::Kind::Integer);
    return justify(std::to_string(item.integer()), field.width);
  }
  require(field, item, Item::Kind::Real);
  return format_real(field, item.real());
}

std::string format_free_real(double value) {
  char buffer[64];  // the shortest round-trip form of a double has at most 24 characters
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace rec
