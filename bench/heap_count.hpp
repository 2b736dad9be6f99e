// The heap in use as this program's global operator new and delete count it (heap_count.cpp).
#pragma once

#include <cstdint>

namespace bench {

// Bytes of the heap in use now and at most since the last reset_heap_peak, as counted by the
// global operator new and delete of this program.
std::int64_t heap_in_use();
std::int64_t heap_peak();
void reset_heap_peak();

}  // namespace bench
