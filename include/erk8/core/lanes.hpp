// The number and the views of K members stepped in lockstep. Their state is laid out
// component-major and lane-minor: component i of every member is one Lanes<K>, so a stage sum
// over the components runs over all lanes at once. Every operation acts on each lane alone, as
// the same operation on doubles would, so each lane gets the bits of its own integration.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "step.hpp"
#include "tableau.hpp"
#include "views.hpp"

namespace erk8::core {

// Vector types of the compiler (GCC and Clang) for 2, 4 and 8 lanes: their operators act lane by
// lane with the rounding of the same operation on doubles, and the compiler keeps them in
// registers without a loop. (GCC takes no vector size that depends on a template parameter.)
template <int K>
struct VectorTypes;
template <>
struct VectorTypes<2> {
  typedef double Vector __attribute__((vector_size(16)));
  typedef std::int64_t Bits __attribute__((vector_size(16)));
};
template <>
struct VectorTypes<4> {
  typedef double Vector __attribute__((vector_size(32)));
  typedef std::int64_t Bits __attribute__((vector_size(32)));
};
template <>
struct VectorTypes<8> {
  typedef double Vector __attribute__((vector_size(64)));
  typedef std::int64_t Bits __attribute__((vector_size(64)));
};

// The numbers of K lanes, aligned to their size whatever vectors the compiler builds for: code
// built for the baseline processor (alignment 16) and the library's AVX2 step (32) share them.
template <int K>
struct alignas(8 * K) Lanes {
  using Vector = typename VectorTypes<K>::Vector;
  using Bits = typename VectorTypes<K>::Bits;
  Vector v;

  Lanes() = default;
  Lanes(const Vector& lanes) : v(lanes) {}
  Lanes(double all) : v(Vector{} + all) {}  // every lane, as a constant of the tableau is
  // Lane l as a double in memory: the compilers let a vector's elements alias its element type.
  double& operator[](int l) { return reinterpret_cast<double*>(&v)[l]; }
  double operator[](int l) const { return v[l]; }

  friend Lanes operator+(const Lanes& a, const Lanes& b) { return a.v + b.v; }
  friend Lanes operator-(const Lanes& a, const Lanes& b) { return a.v - b.v; }
  friend Lanes operator*(const Lanes& a, const Lanes& b) { return a.v * b.v; }
  friend Lanes operator/(const Lanes& a, const Lanes& b) { return a.v / b.v; }
  friend Lanes operator-(const Lanes& a) { return -a.v; }
  // Correctly rounded as std::sqrt, two lanes per instruction where SSE2 has them (a per-lane
  // std::sqrt stays scalar: it may set errno).
  friend Lanes sqrt(const Lanes& a) {
    Lanes r;
#if defined(__SSE2__)
    const double* in = reinterpret_cast<const double*>(&a.v);
    for (int l = 0; l < K; l += 2) _mm_storeu_pd(&r[l], _mm_sqrt_pd(_mm_loadu_pd(in + l)));
#else
    for (int l = 0; l < K; ++l) r[l] = std::sqrt(a[l]);
#endif
    return r;
  }
  // a > b ? a : b in every lane: the second operand where either is NaN, as max2 on doubles.
  friend Lanes max2(const Lanes& a, const Lanes& b) {
    const Bits first = a.v > b.v;
    return reinterpret_cast<Vector>((reinterpret_cast<Bits>(a.v) & first) |
                                    (reinterpret_cast<Bits>(b.v) & ~first));
  }
  // |a| in every lane: the sign bit cleared, as std::fabs does.
  friend Lanes magnitude(const Lanes& a) {
    return reinterpret_cast<Vector>(reinterpret_cast<Bits>(a.v) & (Bits{} + INT64_MAX));
  }
};

// The tableau's constants multiply every lane as doubles.
template <int K>
struct ConstantOf<Lanes<K>> {
  using type = double;
};

// Where one lane's vector lies in the lanes' storage: component i at first[(i - 1) * lanes].
// What a lane's right-hand side gets in place of a pointer to its N numbers. It does not depend
// on the lane count, so that a member's own integration loop is one instantiation for every K.
struct LanePointer {
  double* first;
  int lanes;
};

// One lane's vector of N components, as a 1-based view of doubles: what the integration loop of
// that lane's member works in.
class LaneView {
 public:
  LaneView() = default;
  LaneView(LanePointer at, std::int32_t bound) : at_(at), bound_(bound) {}
  double& operator()(std::int32_t i) const { return at_.first[(i - 1) * at_.lanes]; }
  LanePointer data() const { return at_; }
  std::int32_t bound() const { return bound_; }

 private:
  LanePointer at_{nullptr, 0};
  std::int32_t bound_ = 0;
};

// The tolerances of K members: every lane's values of component i, one or per component as
// its member gave them, already spread over the components.
template <int K>
class LaneTolerances {
 public:
  LaneTolerances(const Lanes<K>* rtol, const Lanes<K>* atol) : rtol_(rtol), atol_(atol) {}
  // As Tolerances' with one per component.
  bool per_component() const { return true; }
  template <bool PER_COMPONENT>
  const Lanes<K>& RTOL(int i) const {
    return rtol_[i - 1];
  }
  template <bool PER_COMPONENT>
  const Lanes<K>& ATOL(int i) const {
    return atol_[i - 1];
  }

 private:
  const Lanes<K>* rtol_;
  const Lanes<K>* atol_;
};

}  // namespace erk8::core
