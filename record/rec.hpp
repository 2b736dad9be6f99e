// Record output facility: every line the program prints is one record written through it.
//
// A fixed-layout record is started with rec_write_fmt and filled item by item with
// rec_write_fmt_item; a free-form record likewise with rec_write_list and rec_write_list_item.
// The item marked last (it may be "no item") finishes the record as one complete line on the unit.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace [[gnu::visibility("default")]] rec {

// A programming error in the use of the facility: a malformed layout, an item that does not fit
// its field, too many or too few items, a record started while another is open.
class RecordError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// One item of a record: a real, an integer or a text; a default-constructed Item is "no item".
class Item {
 public:
  enum class Kind { None, Real, Integer, Text };

  Item() = default;
  Item(double value) : kind_(Kind::Real), real_(value) {}
  Item(std::int32_t value) : kind_(Kind::Integer), integer_(value) {}
  Item(std::int64_t value) : kind_(Kind::Integer), integer_(value) {}
  Item(std::string_view text) : kind_(Kind::Text), text_(text) {}
  Item(const char* text) : kind_(Kind::Text), text_(text) {}

  Kind kind() const { return kind_; }
  double real() const { return real_; }
  std::int64_t integer() const { return integer_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_ = Kind::None;
  double real_ = 0.0;
  std::int64_t integer_ = 0;
  std::string_view text_;
};

// One field of a layout.
struct Field {
  enum class Kind { Text, Blanks, Integer, Fixed, Exponent };
  Kind kind = Kind::Text;
  std::string text;  // Text: the characters to copy
  int width = 0;     // Blanks: the count; numeric fields: the width w
  int digits = 0;    // Fixed: decimals d; Exponent: significant digits d
  char letter = 'E';  // Exponent: 'E' or 'D'
};

// A layout in the usual notation, e.g. (1X,"X =",F5.2,"    Y =",2E18.10): quoted text (a doubled
// quote stands for one quote), nX, Iw, Fw.d, Ew.d, Dw.d, each numeric field with an optional repeat
// count. Parsed once on construction; a malformed layout throws RecordError.
class Layout {
 public:
  explicit Layout(std::string_view notation);
  const std::vector<Field>& fields() const { return fields_; }
  int numeric_fields() const;

 private:
  std::vector<Field> fields_;
};

// Formats one numeric item into its field: exactly field.width characters, or field.width
// asterisks when the value does not fit. Throws RecordError for an item of the wrong kind.
std::string format_field(const Field& field, const Item& item);

// Formats a real for a free-form record: the shortest form that reads back to the same double.
std::string format_free_real(double value);

void rec_set_reentrancy(int level);

void rec_write_fmt(int unit, const Layout& layout, const Item& first = Item());
void rec_write_fmt_item(const Item& item, bool last);
void rec_write_list(int unit, const Item& first = Item());
void rec_write_list_item(const Item& item, bool last);

// Writes one whole record with the given items.
template <class... Items>
void rec_print(int unit, const Layout& layout, const Items&... items) {
  rec_write_fmt(unit, layout);
  (rec_write_fmt_item(Item(items), false), ...);
  rec_write_fmt_item(Item(), true);
}
template <class... Items>
void rec_print_list(int unit, const Items&... items) {
  rec_write_list(unit);
  (rec_write_list_item(Item(items), false), ...);
  rec_write_list_item(Item(), true);
}

// Unit 6 and every unit nobody attached write to standard output.
void rec_attach_unit(int unit, std::ostream& stream);
void rec_detach_unit(int unit);

// Flushes every unit and ends the run with exit status 0, printing nothing.
[[noreturn]] void rec_stop();

enum class Bound { Lower, Upper };

// Flushes standard output, reports a subscript outside its array's bounds on standard error and
// ends the run with a non-zero exit status.
[[noreturn]] void rec_bounds_fault(Bound which, int position, const char* array, long value, long bound);

}  // namespace rec
