// The scaled error of a trial step: the combined estimate, or the guarded estimate that holds it
// up where its fifth-order part passes near zero.
//
// The combined estimate err = err5^2 / sqrt(err5^2 + 0.01 err3^2) behaves as h^8 through
// err5^2 (err5 = |h| sqrt(SUM5 / N) as h^6, err3 as h^4). Where the fifth-order estimate of a
// step happens to vanish (a zero of its leading term along the solution, or a cancellation
// between its terms; with one component nothing else holds the norm up) err collapses, the step
// passes whatever its size, and the next one grows by the largest ratio. The guard holds err5,
// the part that collapses, up to a fraction of what the last accepted step predicts for it. (A
// fixed fraction of the third-order part alone cannot serve as the floor: err / err3 behaves as
// h^4, so no fraction fits every tolerance; over DETEST its median falls from 9e-3 at rtol =
// atol = 1e-3 to 1e-7 at 1e-13.)
//
// Prediction. Between neighbouring steps the controller takes each part as c h^p with c
// unchanged, so the last accepted step (h_a, err5_a, err3_a) predicts err5_a q^6, q = |h / h_a|.
// A solution that genuinely becomes smoother lowers c for both parts, and the third-order part
// shows by how much: psi / psi_a = (err3 / err3_a) / q^4. Only a drop of err5 that err3 does not
// share is suspect, so the prediction is err5_a q^6 min(1, psi / psi_a). The reference is the
// last accepted step's estimate as computed, not as guarded: a guarded value as reference would
// hold itself up from step to step, also where err5 is small relative to err3 all along (a
// start from rest, a component whose fifth-order estimate is small by structure), which costs
// steps and protects nothing.
//
// Fraction. While err5 << 0.1 err3, err is about 10 err5^2 / err3, so a floor of rho on err5 is
// a floor of rho^2 on err. When a step's err5 is raised to the floor, its error by the model is
// the prediction P, and the controller scales the next step so that the estimate would become
// SAFE^8: that step's error by the model is P SAFE^8 / (rho^2 P) = SAFE^8 / rho^2. The smallest
// rho for which that step still passes the test err <= 1 is rho = SAFE^4 (0.66 with the default
// safety factor): one collapsed estimate can no longer lead to a step that fails the tolerance
// by the controller's own model, and no larger fraction is taken, so that estimates which stay
// within the band the safety factor allows pass unchanged. The first step has no prediction and
// keeps the combined estimate.
#pragma once

#include "number.hpp"
#include "step.hpp"
#include "views.hpp"

namespace erk8::core {

// Real is the number the step-size control works in.
template <class Real>
class BasicErrorEstimate {
 public:
  BasicErrorEstimate(bool GUARDED, Real SAFE)
      : GUARDED_(GUARDED), RHO2_(NumberTraits<Real>::pow(SAFE, 8.0)) {}

  // The scaled error of the trial step H with the sums SUMS.
  template <class Size>
  Real of(Size N, Real H, const Sums<Real>& SUMS) {
    if (!GUARDED_) return combined_error(N, H, SUMS);
    TRIAL_ = {NumberTraits<Real>::fabs(H), SUMS};
    if (ACCEPTED_.H == 0.0) return combined_error(N, H, SUMS);
    const Real FLOOR = RHO2_ * predicted_sum5(TRIAL_);
    return combined_error(N, H, Sums<Real>{max2(FLOOR, SUMS.SUM5), SUMS.SUM3});  // NaN passes
  }

  // The last trial step was accepted: its sums predict the next ones.
  void accept() {
    if (GUARDED_) ACCEPTED_ = TRIAL_;
  }

 private:
  struct Trial {
    Real H = 0.0;  // |h|; 0 before the first accepted step
    Sums<Real> SUMS;
  };

  // The prediction squared, in the sums, which cancel N: err5 ~ |h| sqrt(SUM5), so SUM5 behaves
  // as h^10 and SUM3 as h^6, and the prediction is SUM5_a q^10 min(1, (SUM3 / SUM3_a) / q^6)
  // = SUM5_a q^4 min(q^6, SUM3 / SUM3_a), written without dividing by a vanishing SUM3_a.
  Real predicted_sum5(const Trial& T) const {
    const Real Q = T.H / ACCEPTED_.H;
    const Real Q2 = Q * Q;
    const Real Q4 = Q2 * Q2;
    const Real Q6 = Q4 * Q2;
    const Real SUM3_A = ACCEPTED_.SUMS.SUM3;
    const Real SHARED = T.SUMS.SUM3 < Q6 * SUM3_A ? Real(T.SUMS.SUM3 / SUM3_A) : Q6;
    return ACCEPTED_.SUMS.SUM5 * Q4 * SHARED;
  }

  bool GUARDED_;
  Real RHO2_;  // rho^2 = SAFE^8: the floor of err5 in the sums
  Trial TRIAL_;
  Trial ACCEPTED_;
};

using ErrorEstimate = BasicErrorEstimate<double>;

}  // namespace erk8::core
