// Where the vectors of an integration live: the storage policies of the core's instantiation.
// A policy holds the state and the eleven vectors of a step (StageVectors), gives the core its
// views of them, and names the type of the component count the core's loops run to.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "stage_vectors.hpp"
#include "views.hpp"

namespace erk8::core {

// The component count of loops over views of type Vec: a compile-time constant when the view
// has a fixed size (the loops are then unrolled and every component has a fixed place), else N.
template <class Vec>
auto extent(int N) {
  if constexpr (requires { Vec::extent; }) {
    return std::integral_constant<int, Vec::extent>{};
  } else {
    return N;
  }
}

// The twelve vectors (state, K1 ... K10, Y1) of numbers T in one heap block, each PAD numbers or
// more after the end of the one before. Without padding, N a multiple of 512 puts all twelve at the same
// address modulo 4096, and a load then waits on an unrelated store (4 KiB aliasing); with PAD > 0
// each vector's stride is a multiple of 8 doubles chosen so that no two of the twelve start
// within 64 bytes of each other modulo 4096.
template <int PAD, class T = double>
class HeapBlock {
 public:
  using Vec = Plain<T>;

  explicit HeapBlock(std::span<const T> y0)
      : n_(y0.size()), stride_(stride_for(n_)), block_(12 * stride_) {
    std::copy(y0.begin(), y0.end(), block_.begin());
  }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;

  Vec state() { return vector(0); }
  StageVectors<Vec> stages() {
    return {vector(1), vector(2), vector(3), vector(4),  vector(5), vector(6),
            vector(7), vector(8), vector(9), vector(10), vector(11)};
  }

  // Numbers from the start of one vector to the next.
  static std::size_t stride_for(std::size_t n) {
    if (PAD == 0) return n;
    std::size_t stride = (n + PAD + 7) / 8 * 8;
    while (crowded(stride)) stride += 8;
    return stride;
  }

 private:
  // True when two of the twelve vectors would start within 8 doubles modulo 512.
  static bool crowded(std::size_t stride) {
    for (std::size_t apart = 1; apart < 12; ++apart) {
      const std::size_t offset = apart * stride % 512;
      if (offset < 8 || offset > 504) return true;
    }
    return false;
  }

  Vec vector(std::size_t j) { return Vec(block_.data() + j * stride_, static_cast<int>(n_)); }

  std::size_t n_;
  std::size_t stride_;
  std::vector<T> block_;
};

// Fixed-size storage takes the trial step without the vectorisers (core::scalar_step) on fewer
// components than a block (views.hpp), where GCC only packs pairs of them, which slows the step
// of 2 and 4 (step.hpp). From one block up the blocks' loops vectorise: on a spring chain of 8
// components the step with the vectorisers ran 9 to 12% faster than without, on the Pleiades' 28
// 2 to 3% faster than the padded heap block, and without them 7 to 8% slower
// (bench_storage_sizes; bench_erk8 --problem pleiades, each storage a solver of its own).
// An array of N numbers held by value, with the interface of a view: copies copy the values.
// Like a view's, its elements may be written through a const reference.
template <int N, class T = double>
class FixedVector {
 public:
  static constexpr int extent = N;
  static constexpr bool scalar_step = N < BLOCK;
  T& operator()(int i) const { return values_[i - 1]; }
  T* data() const { return values_.data(); }

 private:
  mutable std::array<T, N> values_{};
};

// The twelve vectors as fixed-size arrays inside the integrator itself, for small N known at
// compile time: the loops are unrolled, every component sits at a fixed place, and the compiler
// keeps stage values in registers instead of a store and a load per stage.
template <int N, class T = double>
class FixedArrays {
 public:
  using Vec = FixedVector<N, T>;

  explicit FixedArrays(std::span<const T> y0) {
    if (y0.size() != N) {
      throw std::invalid_argument("erk8: fixed-size storage of " + std::to_string(N) +
                                  " components for a state of " + std::to_string(y0.size()));
    }
    std::copy(y0.begin(), y0.end(), y0_.data());
  }

  Vec state() const { return y0_; }
  StageVectors<Vec> stages() const { return {}; }

 private:
  Vec y0_;
};

// The default for N known only at run time.
template <class T>
using PaddedBlockOf = HeapBlock<8, T>;
using PaddedBlock = PaddedBlockOf<double>;

}  // namespace erk8::core
