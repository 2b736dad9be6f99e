// Small pieces every part of the core uses: counts, NaN-passing minimum and maximum, and the
// unchecked 1-based view through which the modern face reaches its arrays.
#pragma once

#include <cstdint>
#include <type_traits>

#include "number.hpp"

namespace erk8::core {

// Counts of work done. They run in 64 bits so that no limit a caller can set makes them overflow.
using Count = std::int64_t;

// Minimum and maximum that pass the second operand through when either is not a number, so a NaN
// step size stays NaN instead of being clamped to a bound.
template <class T>
T min2(const T& a, const T& b) {
  return a < b ? a : b;
}
template <class T>
T max2(const T& a, const T& b) {
  return a > b ? a : b;
}
template <class T>
T magnitude(const T& a) {
  return NumberTraits<T>::fabs(a);
}

// A view of Elem[1..bound] whose subscripts are not checked: the modern face checks every size
// once at entry. It has the interface of the classic face's checked view, so the core's routines
// serve both.
template <class Elem>
class Plain {
 public:
  Plain() = default;
  Plain(Elem* first, std::int32_t bound) : first_(first), bound_(bound) {}

  template <class Other>
  Plain(const Plain<Other>& other) : first_(other.data()), bound_(other.bound()) {}

  Elem& operator()(std::int32_t i) const { return first_[i - 1]; }
  Elem* data() const { return first_; }
  std::int32_t bound() const { return bound_; }

 private:
  Elem* first_ = nullptr;
  std::int32_t bound_ = 0;
};

// A Plain view of elements 1 ... N of a view that checks every subscript (the classic face's):
// both ends are checked once, so that the loops over them run unchecked and vectorised.
template <class Size, class View>
  requires(View::checks_subscripts)
auto unchecked(Size N, const View& v) {
  if (N >= 1) {
    v(1);
    v(N);
  }
  return Plain<std::remove_reference_t<decltype(v(1))>>(v.data(), N);
}

// Marks the loop that follows as free of dependences between its iterations, so that GCC
// vectorises it without checking at run time whether its arrays overlap. (Clang's counterpart
// warns wherever it cannot vectorise, as in the classic face's checked loops; it is left out.)
#if defined(__GNUC__) && !defined(__clang__)
#define ERK8_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#else
#define ERK8_INDEPENDENT_ITERATIONS
#endif

// Compiles a function without GCC's loop and SLP vectorisers whatever the caller's flags, and
// keeps it out of line so that inlining does not bring them back. (Clang: nothing.)
#if defined(__GNUC__) && !defined(__clang__)
#define ERK8_WITHOUT_VECTORISERS \
  [[gnu::noinline, gnu::optimize("no-tree-vectorize", "no-tree-slp-vectorize")]]
#else
#define ERK8_WITHOUT_VECTORISERS
#endif

// The library's step of lockstep lanes (src/modern/lanes_step.cpp) defines ERK8_WHOLE_STEP_INLINE
// before it includes the core: its builds for wider vectors get the step's update and error
// inlined whole. Elsewhere the compiler decides, as forcing it slows the scalar faces.
#if defined(ERK8_WHOLE_STEP_INLINE)
#define ERK8_STEP_INLINE [[gnu::always_inline]] inline
#else
#define ERK8_STEP_INLINE inline
#endif

// Components go in blocks of this many, whose loops have a constant trip count: GCC vectorises
// those at -O2, where a loop of run-time length stays scalar.
inline constexpr int BLOCK = 8;

// Calls body(I, J) for I = 1 ... N, where no call depends on another, in blocks of BLOCK
// components and a shorter last one; J is the place of I in its block. After each block,
// end(COUNT) with its number of components. Always inlined into its caller, so that what the
// caller's lambdas accumulate (the error sums) stays in registers.
template <class Size, class Body, class End>
[[gnu::always_inline]] inline void each_block(Size N, Body&& body, End&& end) {
  int I = 1;
  for (; I + BLOCK - 1 <= N; I += BLOCK) {
    ERK8_INDEPENDENT_ITERATIONS
    for (int J = 0; J < BLOCK; ++J) body(I + J, J);
    end(BLOCK);
  }
  const int COUNT = N - I + 1;
  for (int J = 0; J < COUNT; ++J) body(I + J, J);
  if (COUNT > 0) end(COUNT);
}

// Calls body(I) for I = 1 ... N, where no call depends on another.
template <class Size, class Body>
[[gnu::always_inline]] inline void each_component(Size N, Body&& body) {
  each_block(N, [&](int I, int) { body(I); }, [](int) {});
}

// True when every component of the view is finite.
template <class Size, class View>
bool all_finite(Size N, const View& v) {
  using T = std::remove_cvref_t<decltype(v(1))>;
  for (int i = 1; i <= N; ++i) {
    if (!NumberTraits<T>::isfinite(v(i))) return false;
  }
  return true;
}

}  // namespace erk8::core
