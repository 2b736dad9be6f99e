// bench_storage_sizes: the time per evaluation of erk8::solve on a spring chain of 2 to 16 masses
// (bench/problems.hpp), its state in a std::array (fixed-size storage up to
// erk8::detail::largest_fixed_size components) against the same state in a std::vector (the
// padded heap block). Each round solves every size in both storages once in turn; the fastest
// of the rounds counts.
//
// Usage: bench_storage_sizes [ROUNDS]
#include <erk8/erk8.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "problems.hpp"

namespace {

const auto chain_rhs = [](double, std::span<const double> y, std::span<double> dydt) {
  bench::chain_rhs(static_cast<int>(y.size() / 2), y.data(), dydt.data());
};

// Nanoseconds per evaluation of one solve from y0, a std::array or a std::vector.
template <class State>
double ns_per_evaluation(const State& y0) {
  erk8::Options options;
  options.rtol = 1.0e-9;
  options.atol = 1.0e-9;
  const auto start = std::chrono::steady_clock::now();
  const erk8::Result result = erk8::solve(chain_rhs, 0.0, 50.0, y0, options);
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / double(result.counts.nfev);
}

// The initial state of bench::chain's N / 2 masses, in a std::array.
template <std::size_t N>
std::array<double, N> chain_start() {
  const std::vector<double> start = bench::chain(static_cast<int>(N / 2)).y0;
  std::array<double, N> y0{};
  std::copy(start.begin(), start.end(), y0.begin());
  return y0;
}

struct Size {
  std::size_t components;
  std::function<double()> fixed;
  std::function<double()> heap;
  double fastest_fixed = std::numeric_limits<double>::infinity();
  double fastest_heap = std::numeric_limits<double>::infinity();
};

template <std::size_t N>
Size size() {
  const std::array<double, N> y0 = chain_start<N>();
  const std::vector<double> heap_y0(y0.begin(), y0.end());
  return {N, [y0] { return ns_per_evaluation(y0); },
          [heap_y0] { return ns_per_evaluation(heap_y0); }};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  if (argc > 2 || rounds < 1 || rounds > 1000) {
    std::fprintf(stderr, "usage: bench_storage_sizes [ROUNDS]   (ROUNDS 1 to 1000, default 15)\n");
    return 2;
  }
  std::vector<Size> sizes{size<4>(), size<8>(), size<10>(), size<12>(), size<16>(),
                          size<20>(), size<24>(), size<28>(), size<32>()};
  for (int round = 0; round < rounds; ++round) {
    for (Size& s : sizes) {
      s.fastest_fixed = std::min(s.fastest_fixed, s.fixed());
      s.fastest_heap = std::min(s.fastest_heap, s.heap());
    }
  }
  std::printf("%10s %16s %16s %12s\n", "components", "std::array [ns]", "std::vector [ns]",
              "array/vector");
  for (const Size& s : sizes) {
    std::printf("%10zu %16.1f %16.1f %12.3f\n", s.components, s.fastest_fixed, s.fastest_heap,
                s.fastest_fixed / s.fastest_heap);
  }
  return 0;
}
