// Units, the one open record, and the two ways a run ends through the facility.
#include "rec.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace rec {
namespace {

// The record being written: its line grows item by item and reaches the unit only when finished.
struct OpenRecord {
  int unit = 0;
  std::optional<Layout> layout;  // a copy, so the caller's may go; empty for a free-form record
  std::size_t next_field = 0;    // fixed layout: the first field not yet written
  bool has_items = false;        // free form: an item is already on the line
  std::string line;
};

std::optional<OpenRecord> open_record;
std::map<int, std::ostream*> attached_units;

std::ostream& stream_of(int unit) {
  const auto found = attached_units.find(unit);
  return found == attached_units.end() ? std::cout : *found->second;
}

void flush_units() {
  for (const auto& entry : attached_units) entry.second->flush();
  std::cout.flush();
  std::fflush(nullptr);
}

// Runs one call on the open record; any misuse drops the record, so the next one starts afresh.
template <class Action>
void guarded(Action action) {
  try {
    action();
  } catch (...) {
    open_record.reset();
    throw;
  }
}

// A free-form record starts with one blank.
void start(int unit, std::optional<Layout> layout) {
  if (open_record) throw RecordError("a record is started while another one is open");
  const char* const opening = layout ? "" : " ";
  open_record = OpenRecord{unit, std::move(layout), 0, false, opening};
}

OpenRecord& current(bool fixed_layout) {
  if (!open_record) throw RecordError("an item is added while no record is open");
  if (open_record->layout.has_value() != fixed_layout) {
    throw RecordError(fixed_layout ? "a layout item is added to a free-form record"
                                   : "a free-form item is added to a fixed-layout record");
  }
  return *open_record;
}

// Copies the text and blank fields up to the next numeric field or the end of the layout.
void write_plain_fields(OpenRecord& record) {
  const auto& fields = record.layout->fields();
  for (; record.next_field < fields.size(); ++record.next_field) {
    const Field& field = fields[record.next_field];
    if (field.kind == Field::Kind::Text) {
      record.line += field.text;
    } else if (field.kind == Field::Kind::Blanks) {
      record.line.append(static_cast<std::size_t>(field.width), ' ');
    } else {
      return;
    }
  }
}

void add_fixed(OpenRecord& record, const Item& item) {
  if (item.kind() == Item::Kind::None) return;
  write_plain_fields(record);
  const auto& fields = record.layout->fields();
  if (record.next_field == fields.size())
    throw RecordError("more items than numeric fields in the layout");
  record.line += format_field(fields[record.next_field], item);
  ++record.next_field;
}

std::string free_text(const Item& item) {
  switch (item.kind()) {
    case Item::Kind::Real:
      return format_free_real(item.real());
    case Item::Kind::Integer:
      return std::to_string(item.integer());
    case Item::Kind::Text:
      return std::string(item.text());
    case Item::Kind::None:
      break;
  }
  return "";
}

void add_free(OpenRecord& record, const Item& item) {
  if (item.kind() == Item::Kind::None) return;
  if (record.has_items) record.line += ' ';
  record.line += free_text(item);
  record.has_items = true;
}

// Writes the finished line to its unit in one piece and closes the record.
void finish() {
  OpenRecord& record = *open_record;
  if (record.layout) {
    write_plain_fields(record);
    if (record.next_field < record.layout->fields().size()) {
      throw RecordError("fewer items than numeric fields in the layout");
    }
  }
  record.line += '\n';
  stream_of(record.unit)
      .write(record.line.data(), static_cast<std::streamsize>(record.line.size()));
  open_record.reset();
}

}  // namespace

// The facility is single-threaded and never re-entered, so every level behaves alike.
void rec_set_reentrancy(int level) { static_cast<void>(level); }

void rec_write_fmt(int unit, const Layout& layout, const Item& first) {
  guarded([&] {
    start(unit, layout);
    add_fixed(*open_record, first);
  });
}

void rec_write_fmt_item(const Item& item, bool last) {
  guarded([&] {
    add_fixed(current(true), item);
    if (last) finish();
  });
}

void rec_write_list(int unit, const Item& first) {
  guarded([&] {
    start(unit, std::nullopt);
    add_free(*open_record, first);
  });
}

void rec_write_list_item(const Item& item, bool last) {
  guarded([&] {
    add_free(current(false), item);
    if (last) finish();
  });
}

void rec_attach_unit(int unit, std::ostream& stream) { attached_units[unit] = &stream; }

void rec_detach_unit(int unit) { attached_units.erase(unit); }

void rec_stop() {
  flush_units();
  std::exit(0);
}

void rec_bounds_fault(Bound which, int position, const char* array, long value, long bound) {
  flush_units();
  const bool lower = which == Bound::Lower;
  std::fprintf(
      stderr,
      "Fatal: Subscript #%d of the array %s has value %ld which is %s than the %s bound of %ld\n",
      position, array ? array : "?", value, lower ? "less" : "greater", lower ? "lower" : "upper",
      bound);
  std::exit(2);
}

}  // namespace rec
