// Serialisation of member results: one list of the fields, which a writer and a reader pass
// through in the same order; fixed-size fields copied as bytes, vectors and strings preceded by
// their length.
#include "wire.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace erk8::mpi::detail {

namespace {

// The wire format: the fields of a member's result, in the order they travel.
template <class Archive, class Result>
void fields(Archive& a, Result& m) {
  // The bytes carry no names or tags, so the reader knows a field only by its place in this list.
  // Sender and receiver must be built with the same order.
  a.field(m.index);
  a.field(m.status);
  a.field(m.threw);
  a.field(m.message);
  a.field(m.t);
  a.field(m.y);
  a.field(m.counts);
  a.field(m.next_step_size);
  a.field(m.stiff_at);
  a.field(m.t_eval);
  a.field(m.y_eval);
}

class Writer {
 public:
  explicit Writer(std::vector<char>& bytes) : bytes_(bytes) {}

  template <class T>
    requires std::is_trivially_copyable_v<T>
  void field(const T& value) {
    put(&value, sizeof(T));
  }
  // Types whose size varies between platforms travel in fixed widths.
  void field(std::size_t value) { fixed<std::uint64_t>(value); }
  void field(Status status) { fixed<std::int32_t>(status); }
  void field(bool value) { fixed<std::uint8_t>(value); }
  // An optional takes nine bytes whether or not it holds a value: a flag, then the number or 0.0.
  void field(const std::optional<double>& value) {
    field(value.has_value());
    field(value.value_or(0.0));
  }
  void field(const std::string& text) { sequence(text.data(), text.size()); }
  void field(const std::vector<double>& values) { sequence(values.data(), values.size()); }

 private:
  template <class Wire, class T>
  void fixed(T value) {
    const Wire wire = static_cast<Wire>(value);
    put(&wire, sizeof wire);
  }
  template <class T>
  void sequence(const T* data, std::size_t size) {
    // The size goes through the std::size_t overload and is 64 bits wide: three doubles become 8 +
    // 24 = 32 bytes, an empty sequence eight zero bytes.
    field(size);
    put(data, size * sizeof(T));
  }
  void put(const void* data, std::size_t size) {
    const char* raw = static_cast<const char*>(data);
    bytes_.insert(bytes_.end(), raw, raw + size);
  }

  std::vector<char>& bytes_;
};

class Reader {
 public:
  explicit Reader(std::span<const char> bytes) : bytes_(bytes) {}

  bool done() const { return at_ == bytes_.size(); }

  template <class T>
    requires std::is_trivially_copyable_v<T>
  void field(T& value) {
    value = get<T>();
  }
  void field(std::size_t& value) { value = static_cast<std::size_t>(get<std::uint64_t>()); }
  void field(Status& status) { status = static_cast<Status>(get<std::int32_t>()); }
  void field(bool& value) { value = get<std::uint8_t>() != 0; }
  void field(std::optional<double>& value) {
    // Both parts are read even when the flag is 0, or the next field would start eight bytes
    // early. An absent value leaves the target untouched, so the target must come in empty.
    const bool present = get<std::uint8_t>() != 0;
    const double stored = get<double>();
    if (present) value = stored;
  }
  void field(std::string& text) {
    const std::size_t size = get_size(1);
    text.assign(take(size), size);
  }
  void field(std::vector<double>& values) {
    const std::size_t size = get_size(sizeof(double));
    values.resize(size);
    // An empty vector's data() may be null, which std::memcpy does not accept even for zero bytes.
    if (size > 0) std::memcpy(values.data(), take(size * sizeof(double)), size * sizeof(double));
  }

 private:
  template <class T>
  T get() {
    T value;
    // Fields are packed without alignment, so the value is copied out instead of read through a
    // cast pointer.
    std::memcpy(&value, take(sizeof(T)), sizeof(T));
    return value;
  }
  // A length whose elements fit in what is left.
  std::size_t get_size(std::size_t element) {
    const std::uint64_t size = get<std::uint64_t>();
    // Dividing avoids a product that could wrap: with 20 bytes left and doubles, 20 / 8 = 2, so a
    // length of 3 fails. It also keeps resize() from allocating for a length the bytes cannot
    // back.
    if (size > (bytes_.size() - at_) / element) fail();
    return static_cast<std::size_t>(size);
  }
  const char* take(std::size_t size) {
    // at_ grows only after this check and so never exceeds the size, which keeps the subtraction
    // from wrapping.
    if (size > bytes_.size() - at_) fail();
    const char* data = bytes_.data() + at_;
    at_ += size;
    return data;
  }
  [[noreturn]] static void fail() {
    throw std::runtime_error("erk8::mpi: a message of member results ends early");
  }

  std::span<const char> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

void serialise(std::span<const MemberResult> members, std::vector<char>& bytes) {
  Writer out(bytes);
  for (const MemberResult& m : members) fields(out, m);
}

std::vector<MemberResult> deserialise(std::span<const char> bytes) {
  std::vector<MemberResult> members;
  // No member count is sent: reading stops when the bytes run out between two members. Empty bytes
  // give an empty list, and the output of several serialise() calls appended to one buffer reads
  // as one list.
  Reader in(bytes);
  while (!in.done()) fields(in, members.emplace_back());
  return members;
}

}  // namespace erk8::mpi::detail
