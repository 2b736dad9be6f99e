// Counts the heap through this program's global operator new and delete, so that the memory of a
// solve can be measured. Linked into bench_erk8 only.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "heap_count.hpp"

namespace bench {

namespace {

std::atomic<std::int64_t> in_use{0};
std::atomic<std::int64_t> peak{0};

// Each block carries its size in a header of the largest fundamental alignment.
constexpr std::size_t header = alignof(std::max_align_t);

void* counted_alloc(std::size_t size) {
  void* block = std::malloc(size + header);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::int64_t now = in_use += std::int64_t(size);
  std::int64_t high = peak.load();
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
  return static_cast<char*>(block) + header;
}

void counted_free(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - header;
  in_use -= std::int64_t(*static_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

std::int64_t heap_in_use() { return in_use.load(); }
std::int64_t heap_peak() { return peak.load(); }
void reset_heap_peak() { peak.store(in_use.load()); }

}  // namespace bench

void* operator new(std::size_t size) { return bench::counted_alloc(size); }
void* operator new[](std::size_t size) { return bench::counted_alloc(size); }
void operator delete(void* p) noexcept { bench::counted_free(p); }
void operator delete[](void* p) noexcept { bench::counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { bench::counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { bench::counted_free(p); }
