// Fuzz target for the record output facility: layouts, raw or assembled from field pieces, either
// parse or throw rec::RecordError; every field kind formats random items into exactly its width
// or throws RecordError; free-form reals read back to the same double; records written item by
// item, in any order, either complete or throw RecordError. Anything else is a finding.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "fuzz_input.hpp"
#include "rec.hpp"

namespace {

std::ostream discarded(nullptr);  // drops every record written

void require(bool holds) {
  if (!holds) __builtin_trap();
}

// A number for a layout: mostly small, sometimes at or beyond the largest one allowed.
std::string layout_number(fuzz::Input& in) {
  const int ordinary = in.byte() % 30;
  return std::to_string(in.integer(ordinary, 0, 1001));
}

// One field piece, possibly malformed: quoted text, nX, Iw, Fw.d, Ew.d, Dw.d, or one character.
std::string layout_piece(fuzz::Input& in) {
  const std::uint8_t kind = in.byte();
  const std::string count = in.flag() ? layout_number(in) : "";
  switch (kind % 8) {
    case 0: {
      const char quote = in.flag() ? '"' : '\'';
      std::string text = in.text(12);
      std::string quoted(1, quote);
      for (char c : text) quoted += c == quote ? std::string(2, quote) : std::string(1, c);
      return quoted + (in.flag() ? std::string(1, quote) : "");
    }
    case 1:
      return count + "X";
    case 2: {
      const std::string letter = in.flag() ? "I" : "i";
      return count + letter + layout_number(in);
    }
    case 3:
    case 4:
    case 5: {
      const char letters[] = {'F', 'E', 'D', 'f', 'e', 'd'};
      const std::string letter(1, letters[in.byte() % 6]);
      const std::string width = layout_number(in);
      const std::string point = in.flag() ? "." : "";
      return count + letter + width + point + layout_number(in);
    }
    case 6:
      return std::string(in.byte() % 3, ' ');
    default:
      return std::string(1, static_cast<char>(in.byte()));
  }
}

std::string layout_notation(fuzz::Input& in) {
  if (in.flag()) return in.text(80);
  std::string notation = in.byte() < 240 ? "(" : "";
  const int pieces = in.byte() % 9;
  for (int k = 0; k < pieces; ++k) {
    if (k > 0) notation += in.byte() < 240 ? "," : "";
    notation += layout_piece(in);
  }
  return notation + (in.byte() < 240 ? ")" : "");
}

// An item of any kind; `text` must outlive it.
rec::Item any_item(fuzz::Input& in, const std::string& text) {
  switch (in.byte() % 4) {
    case 0:
      return rec::Item(in.real(1.5, 1.0));
    case 1:
      return rec::Item(in.any_int64());
    case 2:
      return rec::Item(std::string_view(text));
    default:
      return rec::Item();
  }
}

// The item that fits the field, or another kind now and then.
rec::Item item_for(fuzz::Input& in, const rec::Field& field, const std::string& text) {
  if (in.byte() >= 224) return any_item(in, text);
  if (field.kind == rec::Field::Kind::Integer) {
    return in.flag() ? rec::Item(in.any_int64()) : rec::Item(in.integer(7, -100000, 100000));
  }
  return rec::Item(in.real(1.5, 1.0));
}

// format_field either throws RecordError or gives exactly the field's width.
void format_checked(const rec::Field& field, const rec::Item& item) {
  try {
    const std::string formatted = rec::format_field(field, item);
    require(field.width > 0 && formatted.size() == static_cast<std::size_t>(field.width));
  } catch (const rec::RecordError&) {
  }
}

// A sequence of record calls on one unit: starts of either kind, items, finishing items.
void write_record(fuzz::Input& in, const rec::Layout& layout, const std::string& text) {
  const int calls = in.byte() % 12;
  for (int k = 0; k < calls; ++k) {
    const rec::Item item = any_item(in, text);
    try {
      switch (in.byte() % 6) {
        case 0:
          rec::rec_write_fmt(6, layout, item);
          break;
        case 1:
          rec::rec_write_list(6, item);
          break;
        case 2:
        case 3:
          rec::rec_write_fmt_item(item, in.flag());
          break;
        default:
          rec::rec_write_list_item(item, in.flag());
          break;
      }
    } catch (const rec::RecordError&) {
    }
  }
}

void parse_and_format(fuzz::Input& in, const std::string& text) {
  const std::string notation = layout_notation(in);
  try {
    const rec::Layout layout(notation);
    int numeric = 0;
    for (const rec::Field& field : layout.fields()) {
      if (field.kind != rec::Field::Kind::Text && field.kind != rec::Field::Kind::Blanks) {
        require(field.width >= 1 && field.width <= 999 && field.digits >= 0 &&
                field.digits <= 999);
        ++numeric;
      }
      format_checked(field, item_for(in, field, text));
    }
    require(layout.numeric_fields() == numeric);
    write_record(in, layout, text);
  } catch (const rec::RecordError&) {
  }
}

// A field made by hand, also of a kind that takes no item or with a width or digit count that a
// layout refuses (zero or negative).
void hand_made_field(fuzz::Input& in, const std::string& text) {
  rec::Field field;
  field.kind = static_cast<rec::Field::Kind>(in.byte() % 5);
  field.width = in.integer(10, -2, 999);
  field.digits = in.integer(3, -2, 999);
  field.letter = in.flag() ? 'E' : 'D';
  if (field.width > 999 || field.digits > 999) return;  // beyond any layout: no such field
  format_checked(field, item_for(in, field, text));
}

void free_real_round_trip(fuzz::Input& in) {
  const double value = in.real(0.1, 1.0);
  const std::string formatted = rec::format_free_real(value);
  if (std::isnan(value)) return;
  double back = 0.0;
  const auto result = std::from_chars(formatted.data(), formatted.data() + formatted.size(), back);
  require(result.ec == std::errc() && result.ptr == formatted.data() + formatted.size());
  require(std::memcmp(&back, &value, sizeof value) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  rec::rec_attach_unit(6, discarded);
  const std::string text = in.text(16);
  parse_and_format(in, text);
  hand_made_field(in, text);
  free_real_round_trip(in);
  // Closes a record left open, so that the next input starts afresh: finishing a free-form one
  // succeeds, any other state throws and drops the record.
  try {
    rec::rec_write_list_item(rec::Item(), true);
  } catch (const rec::RecordError&) {
  }
  rec::rec_detach_unit(6);
  return 0;
}
