// The number and the views of K members stepped in lockstep. Their state is laid out
// component-major and lane-minor: component i of every member is one Lanes<K>, so a stage sum
// over the components runs over all lanes at once. Every operation acts on each lane alone, as
// the same operation on doubles would, so each lane gets the bits of its own integration.
#pragma once

#include <cmath>
#include <cstdint>

#include "step.hpp"
#include "views.hpp"

namespace erk8::core {

template <int K>
struct alignas(K * sizeof(double) <= 64 ? K * sizeof(double) : 64) Lanes {
  double v[K];

  Lanes() = default;
  Lanes(double all) {  // the same value in every lane, as a constant of the tableau is
    for (int l = 0; l < K; ++l) v[l] = all;
  }
  double& operator[](int l) { return v[l]; }
  double operator[](int l) const { return v[l]; }

  template <class Op>
  friend Lanes lanewise(const Lanes& a, const Lanes& b, Op op) {
    Lanes r;
    for (int l = 0; l < K; ++l) r.v[l] = op(a.v[l], b.v[l]);
    return r;
  }
  friend Lanes operator+(const Lanes& a, const Lanes& b) {
    return lanewise(a, b, [](double x, double y) { return x + y; });
  }
  friend Lanes operator-(const Lanes& a, const Lanes& b) {
    return lanewise(a, b, [](double x, double y) { return x - y; });
  }
  friend Lanes operator*(const Lanes& a, const Lanes& b) {
    return lanewise(a, b, [](double x, double y) { return x * y; });
  }
  friend Lanes operator/(const Lanes& a, const Lanes& b) {
    return lanewise(a, b, [](double x, double y) { return x / y; });
  }
  friend Lanes max2(const Lanes& a, const Lanes& b) {
    return lanewise(a, b, [](double x, double y) { return core::max2(x, y); });
  }
  friend Lanes magnitude(const Lanes& a) {
    return lanewise(a, a, [](double x, double) { return std::fabs(x); });
  }
  // The error of each lane's step from its own sums, with the decision inside taken per lane.
  friend Lanes scaled_error(const int& N, const Lanes& H, const Lanes& SUM5, const Lanes& SUM3) {
    Lanes r;
    for (int l = 0; l < K; ++l) r.v[l] = core::scaled_error(N, H.v[l], SUM5.v[l], SUM3.v[l]);
    return r;
  }
};

// Where one lane's vector lies in the lanes' storage: what a lane's right-hand side gets in
// place of a pointer to its N numbers.
template <int K>
struct LanePointer {
  Lanes<K>* first;
  int lane;
};

// One lane's vector of N components, as a 1-based view of doubles: what the integration loop of
// that lane's member works in.
template <int K>
class LaneView {
 public:
  LaneView() = default;
  LaneView(Lanes<K>* first, int lane, std::int32_t bound)
      : first_(first), lane_(lane), bound_(bound) {}
  double& operator()(std::int32_t i) const { return first_[i - 1].v[lane_]; }
  LanePointer<K> data() const { return {first_, lane_}; }
  std::int32_t bound() const { return bound_; }

 private:
  Lanes<K>* first_ = nullptr;
  int lane_ = 0;
  std::int32_t bound_ = 0;
};

// The tolerances of K members: every lane's values of component i, one or per component as
// its member gave them, already spread over the components.
template <int K>
class LaneTolerances {
 public:
  LaneTolerances(const Lanes<K>* rtol, const Lanes<K>* atol) : rtol_(rtol), atol_(atol) {}
  const Lanes<K>& RTOL(int i) const { return rtol_[i - 1]; }
  const Lanes<K>& ATOL(int i) const { return atol_[i - 1]; }

 private:
  const Lanes<K>* rtol_;
  const Lanes<K>* atol_;
};

}  // namespace erk8::core
