// Parsing of a layout such as (1X,"X =",F5.2,"    Y =",2E18.10) into its fields.
#include <algorithm>
#include <cctype>
#include <string>

#include "rec.hpp"

namespace rec {
namespace {

// Widths, digit counts, blank counts and repeat counts are at most this.
constexpr int kLargestNumber = 999;

// A cursor over the notation that moves only forward and collects fields as it goes. parse() moves
// the result out, so each object serves one call, and the viewed characters must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view notation) : notation_(notation) {}

  // ( [field {, field}] ), blanks allowed around every field.
  std::vector<Field> parse() {
    skip_blanks();
    expect('(', "a layout starts with '('");
    skip_blanks();
    if (peek() == ')') {
      ++pos_;
    } else {
      // A comma commits the loop to another field, so a trailing one as in (1X,) fails inside
      // field() on the closing parenthesis.
      for (;;) {
        field();
        skip_blanks();
        if (peek() == ')') {
          ++pos_;
          break;
        }
        expect(',', "expected ',' or ')'");
        skip_blanks();
      }
    }
    skip_blanks();
    // Compares positions instead of testing peek(), whose '\0' at the end could not be told from a
    // real NUL character in the notation.
    if (pos_ < notation_.size()) fail(pos_, "text after the closing ')'");
    return std::move(fields_);
  }

 private:
  [[noreturn]] void fail(std::size_t at, const std::string& what) const {
    throw RecordError("malformed layout " + std::string(notation_) + " at position " +
                      std::to_string(at + 1) + ": " + what);
  }

  // The next character, or '\0' at the end.
  char peek() const { return pos_ < notation_.size() ? notation_[pos_] : '\0'; }

  void expect(char c, const char* what) {
    if (peek() != c) fail(pos_, what);
    ++pos_;
  }

  void skip_blanks() {
    while (peek() == ' ') ++pos_;
  }

  static bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

  // An unsigned number of at least one digit, at most kLargestNumber.
  int number(const char* missing) {
    const std::size_t start = pos_;
    if (!is_digit(peek())) fail(pos_, missing);
    int value = 0;
    while (is_digit(peek())) {
      value = value * 10 + (notation_[pos_++] - '0');
      // Checking after each digit bounds value by 999 * 10 + 9 = 9999 before it is rejected, so a
      // long run of digits cannot overflow int.
      if (value > kLargestNumber)
        fail(start, "number larger than " + std::to_string(kLargestNumber));
    }
    return value;
  }

  void field() {
    const char c = peek();
    if (c == '"' || c == '\'') return text(c);
    if (c == '(') fail(pos_, "nested groups are not supported");
    const std::size_t start = pos_;
    const bool counted = is_digit(c);
    // The empty message is never shown, because number() is called here only once a digit has been
    // seen.
    const int count = counted ? number("") : 1;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(peek())));
    if (letter == 'X') {
      if (!counted) fail(pos_, "X needs a count of blanks, as in 1X");
      if (count == 0) fail(start, "zero count of blanks");
      ++pos_;
      // The count becomes the width of a single field: 3X is one Blanks field of width 3, not
      // three fields.
      fields_.push_back(Field{Field::Kind::Blanks, "", count, 0, 'E'});
      return;
    }
    if (letter != 'I' && letter != 'F' && letter != 'E' && letter != 'D') {
      fail(pos_, counted ? "expected X, I, F, E or D after a count" : "unknown field");
    }
    if (count == 0) fail(start, "zero repeat count");
    ++pos_;
    const Field numeric = numeric_field(letter);
    // Repeats are expanded here, so 2E18.10 becomes two equal fields and a record can take one
    // item per numeric field without tracking counts.
    fields_.insert(fields_.end(), static_cast<std::size_t>(count), numeric);
  }

  // Iw, Fw.d, Ew.d or Dw.d after its letter.
  Field numeric_field(char letter) {
    Field field;
    const std::size_t width_at = pos_;
    field.width = number("missing width");
    if (field.width == 0) fail(width_at, "zero width");
    if (letter == 'I') {
      field.kind = Field::Kind::Integer;
      return field;
    }
    field.kind = letter == 'F' ? Field::Kind::Fixed : Field::Kind::Exponent;
    field.letter = letter == 'D' ? 'D' : 'E';
    expect('.', "missing '.d' after the width");
    const std::size_t digits_at = pos_;
    field.digits = number("missing digit count after '.'");
    // F accepts zero decimals, but exponent_body asks for digits - 1 places after the point, which
    // would be negative here.
    if (field.kind == Field::Kind::Exponent && field.digits == 0)
      fail(digits_at, "E and D need at least one digit");
    return field;
  }

  // Quoted text; a doubled quote inside stands for one.
  void text(char quote) {
    const std::size_t start = pos_++;
    std::string copied;
    for (;;) {
      if (pos_ >= notation_.size()) fail(start, "text without its closing quote");
      const char c = notation_[pos_++];
      if (c == quote) {
        // A quote ends the text unless the same quote follows: "a""b" yields a"b, while the other
        // kind of quote is copied as an ordinary character.
        if (peek() != quote) break;
        ++pos_;
      }
      copied += c;
    }
    fields_.push_back(Field{Field::Kind::Text, std::move(copied), 0, 0, 'E'});
  }

  std::string_view notation_;
  std::size_t pos_ = 0;
  std::vector<Field> fields_;
};

bool is_numeric(const Field& field) {
  return field.kind == Field::Kind::Integer || field.kind == Field::Kind::Fixed ||
         field.kind == Field::Kind::Exponent;
}

}  // namespace

// The fields own copies of their text, so the notation is needed only during construction.
Layout::Layout(std::string_view notation) : fields_(Parser(notation).parse()) {}

// Repeats count individually: (1X,"X =",F5.2,2E18.10) gives 3, the number of items a complete
// record needs.
int Layout::numeric_fields() const {
  return static_cast<int>(std::count_if(fields_.begin(), fields_.end(), is_numeric));
}

}  // namespace rec
