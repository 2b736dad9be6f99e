// Serialisation of member results: fixed-size fields copied as bytes, vectors and strings
// preceded by their length.
#include "wire.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace erk8::mpi::detail {

namespace {

class Writer {
 public:
  explicit Writer(std::vector<char>& bytes) : bytes_(bytes) {}

  template <class T>
    requires std::is_trivially_copyable_v<T>
  void put(const T& value) {
    const char* raw = reinterpret_cast<const char*>(&value);
    bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
  }
  template <class T>
  void put_sequence(const T* data, std::size_t size) {
    put(static_cast<std::uint64_t>(size));
    const char* raw = reinterpret_cast<const char*>(data);
    bytes_.insert(bytes_.end(), raw, raw + size * sizeof(T));
  }

 private:
  std::vector<char>& bytes_;
};

class Reader {
 public:
  explicit Reader(std::span<const char> bytes) : bytes_(bytes) {}

  bool done() const { return at_ == bytes_.size(); }

  template <class T>
    requires std::is_trivially_copyable_v<T>
  T get() {
    T value;
    std::memcpy(&value, take(sizeof(T)), sizeof(T));
    return value;
  }
  template <class T>
  std::vector<T> get_vector() {
    const std::size_t size = get_size(sizeof(T));
    std::vector<T> values(size);
    if (size > 0) std::memcpy(values.data(), take(size * sizeof(T)), size * sizeof(T));
    return values;
  }
  std::string get_string() {
    const std::size_t size = get_size(1);
    const char* data = take(size);
    return std::string(data, size);
  }

 private:
  // A length whose elements fit in what is left.
  std::size_t get_size(std::size_t element) {
    const std::uint64_t size = get<std::uint64_t>();
    if (size > (bytes_.size() - at_) / element) fail();
    return static_cast<std::size_t>(size);
  }
  const char* take(std::size_t size) {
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
  for (const MemberResult& m : members) {
    out.put(static_cast<std::uint64_t>(m.index));
    out.put(static_cast<std::int32_t>(m.status));
    out.put(static_cast<std::uint8_t>(m.threw));
    out.put_sequence(m.message.data(), m.message.size());
    out.put(m.t);
    out.put_sequence(m.y.data(), m.y.size());
    out.put(m.counts);
    out.put(m.next_step_size);
    out.put(static_cast<std::uint8_t>(m.stiff_at.has_value()));
    out.put(m.stiff_at.value_or(0.0));
    out.put_sequence(m.t_eval.data(), m.t_eval.size());
    out.put_sequence(m.y_eval.data(), m.y_eval.size());
  }
}

std::vector<MemberResult> deserialise(std::span<const char> bytes) {
  std::vector<MemberResult> members;
  Reader in(bytes);
  while (!in.done()) {
    MemberResult m;
    m.index = static_cast<std::size_t>(in.get<std::uint64_t>());
    m.status = static_cast<Status>(in.get<std::int32_t>());
    m.threw = in.get<std::uint8_t>() != 0;
    m.message = in.get_string();
    m.t = in.get<double>();
    m.y = in.get_vector<double>();
    m.counts = in.get<Counts>();
    m.next_step_size = in.get<double>();
    const bool stiff = in.get<std::uint8_t>() != 0;
    const double stiff_at = in.get<double>();
    if (stiff) m.stiff_at = stiff_at;
    m.t_eval = in.get_vector<double>();
    m.y_eval = in.get_vector<double>();
    members.push_back(std::move(m));
  }
  return members;
}

}  // namespace erk8::mpi::detail
