// The vectors a step works in, and the tolerances that weigh its error.
#pragma once

#include <type_traits>
#include <utility>

#include "views.hpp"

namespace erk8::core {

// The eleven vectors of N components in which a step works: K1 ... K10 and Y1.
template <class Vec>
struct StageVectors {
  Vec K1, K2, K3, K4, K5, K6, K7, K8, K9, K10, Y1;
};

// The eleven vectors of checked views as unchecked views of their N components (views.hpp).
template <class Size, class Vec>
  requires(Vec::checks_subscripts)
auto unchecked(Size N, const StageVectors<Vec>& K) {
  return StageVectors<decltype(unchecked(N, K.K1))>{
      unchecked(N, K.K1), unchecked(N, K.K2), unchecked(N, K.K3), unchecked(N, K.K4),
      unchecked(N, K.K5), unchecked(N, K.K6), unchecked(N, K.K7), unchecked(N, K.K8),
      unchecked(N, K.K9), unchecked(N, K.K10), unchecked(N, K.Y1)};
}

// The tolerances of the error weights: with ITOL = 0 the first elements serve every component and
// are read once, otherwise component i has its own.
template <class ConstVec>
class Tolerances {
  using T = std::remove_cvref_t<decltype(std::declval<const ConstVec&>()(1))>;

 public:
  Tolerances(int ITOL, ConstVec RTOL, ConstVec ATOL)
      : ITOL_(ITOL), RTOL_(RTOL), ATOL_(ATOL), RTOL1_(ITOL == 0 ? RTOL(1) : T(0.0)),
        ATOL1_(ITOL == 0 ? ATOL(1) : T(0.0)) {}
  T RTOL(int i) const { return ITOL_ == 0 ? RTOL1_ : RTOL_(i); }
  T ATOL(int i) const { return ITOL_ == 0 ? ATOL1_ : ATOL_(i); }
  // The same with the kind of tolerance known at compile time: no branch per component.
  bool per_component() const { return ITOL_ != 0; }
  template <bool PER_COMPONENT>
  T RTOL(int i) const {
    if constexpr (PER_COMPONENT) return RTOL_(i);
    return RTOL1_;
  }
  template <bool PER_COMPONENT>
  T ATOL(int i) const {
    if constexpr (PER_COMPONENT) return ATOL_(i);
    return ATOL1_;
  }
  // The same tolerances for N components in unchecked views of checked ones (views.hpp).
  template <class View = ConstVec>
    requires(View::checks_subscripts)
  auto unchecked(int N) const {
    const int COUNT = ITOL_ == 0 ? 1 : N;
    return Tolerances<decltype(core::unchecked(COUNT, RTOL_))>(
        ITOL_, core::unchecked(COUNT, RTOL_), core::unchecked(COUNT, ATOL_));
  }

 private:
  int ITOL_;
  ConstVec RTOL_;
  ConstVec ATOL_;
  T RTOL1_;
  T ATOL1_;
};

}  // namespace erk8::core
