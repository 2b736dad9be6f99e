// The scaled error of a trial step: the combined estimate, or the guarded estimate that holds it
// up where its fifth-order part passes near zero or its third-order part shoots up.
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
// Prediction. Between neighbouring steps the controller takes each part as c h^p, and the
// coefficients are the solution's derivatives of the parts' orders: err5 ~ h^6 y^(6), err3 ~
// h^4 y^(4). A solution that becomes smoother lowers both, and the third-order part shows by how
// much: psi = (err3 / err3_a) / q^4, q = |h / h_a| against the last accepted step (h_a, err5_a,
// err3_a). They do not fall alike: for an analytic solution |y^(p)| ~ p! / d^p, d the distance to
// its nearest singularity, so as d grows c5 falls as c3^(6/4). Only a drop of err5 beyond that is
// suspect, and the prediction is err5_a q^6 min(1, psi)^(3/2). (With c5 falling as c3 itself,
// every genuine smoothing, as of an orbit leaving its pericentre, reads as a collapse: on DETEST's
// orbit of eccentricity 0.9 at 1e-8, 54 of 142 steps were floored, 52 of them on the way out.)
// The reference is the last accepted step's estimate as computed, not as guarded: a guarded
// value as reference would hold itself up from step to step, also where err5 is small relative
// to err3 all along (a start from rest, a component whose fifth-order estimate is small by
// structure), which costs steps and protects nothing. But a step that itself passed on the floor
// predicts too little: after one, the step before it predicts too, and the larger prediction
// holds.
//
// Third-order part. err falls as err3 rises (about 10 err5^2 / err3): a step whose third-order
// part rose beyond what the last step predicts for it, err3_a q^4 (the solution became rougher,
// or the step left the range where the estimates behave as powers of h), would read as a more
// accurate one. The guard combines err5 with err3 at most at that prediction, so that a rise of
// err3 can no longer lower the estimate.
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
//
// Norm. The combined estimate takes the root mean square over the N components, so one
// component's scaled estimate may reach sqrt(N) while err <= 1, and components that do not move
// dilute those that do (on DETEST's two-component problems B1 and E3 the achieved error, a
// largest-component measure, sat at 10 to 11 times the tolerance). The guarded estimate takes the
// Euclidean norm of the same sums, sqrt(SUMp) instead of sqrt(SUMp / N): each part is at least
// its largest component's scaled estimate, as in the max norm the peers control in, so that a
// component's error is held to the tolerance whatever the others do, from the sums the step
// already forms. It is stricter than the largest component by up to sqrt(N) where the error is
// spread over many components; at equal achieved error that costs nothing (the four problems of
// bench/run.sh: 0.93 to 1.04 times the default's evaluations), at equal tolerance it buys
// accuracy with evaluations (1.45 times on the chain of 512 components). The max norm itself
// would need the step to keep the largest quotients beside the sums, and measured so it was no
// cheaper at equal achieved error (the Pleiades 1.03 to 1.06) and left two more runs of DETEST
// above 10 times the tolerance.
#pragma once

#include "number.hpp"
#include "step.hpp"
#include "views.hpp"

namespace erk8::core {

// Real is the number the step-size control works in.
template <class Real>
class BasicErrorEstimate {
  using Math = NumberTraits<Real>;

 public:
  BasicErrorEstimate(bool GUARDED, Real SAFE) : GUARDED_(GUARDED), RHO2_(Math::pow(SAFE, 8.0)) {}

  // The scaled error of the trial step H with the sums SUMS over N components.
  template <class Size>
  Real of(Size N, Real H, const Sums<Real>& SUMS) {
    if (!GUARDED_) return combined_error(N, H, SUMS);
    TRIAL_ = {Math::fabs(H), SUMS, false};
    if (LAST_.H == 0.0) return combined_error(EUCLIDEAN, H, SUMS);
    Real PREDICTED = predicted_sum5(LAST_);
    if (LAST_.FLOORED) PREDICTED = max2(PREDICTED, predicted_sum5(BEFORE_));
    const Real FLOOR = RHO2_ * PREDICTED;
    TRIAL_.FLOORED = FLOOR > SUMS.SUM5;
    // NaN passes: it fails every comparison.
    return combined_error(EUCLIDEAN, H,
                          Sums<Real>{max2(FLOOR, SUMS.SUM5), capped_sum3(SUMS.SUM3)});
  }

  // The last trial step was accepted: its sums predict the next ones.
  void accept() {
    if (!GUARDED_) return;
    BEFORE_ = LAST_;
    LAST_ = TRIAL_;
  }

 private:
  struct Trial {
    Real H = 0.0;  // |h|; 0: no such step yet
    Sums<Real> SUMS;
    bool FLOORED = false;  // its fifth-order sum was raised to the floor
  };

  // The prediction squared from the accepted step R, in the sums, which cancel N: SUM5 behaves
  // as c5^2 h^10 and SUM3 as c3^2 h^6, so it is SUM5_R q^10 min(1, PSI)^(3/2) with PSI = (SUM3 /
  // SUM3_R) / q^6. Without a third-order part in R to compare with, c5 is taken as unchanged;
  // without R, nothing is predicted.
  Real predicted_sum5(const Trial& R) const {
    if (R.H == 0.0) return Real(0);
    const Real Q = TRIAL_.H / R.H;
    const Real Q2 = Q * Q;
    const Real Q4 = Q2 * Q2;
    const Real Q6 = Q4 * Q2;
    const Real Q10 = Q6 * Q4;
    if (!(R.SUMS.SUM3 > 0.0)) return R.SUMS.SUM5 * Q10;
    const Real PSI = min2(Real(1), Real(TRIAL_.SUMS.SUM3 / (Q6 * R.SUMS.SUM3)));
    return R.SUMS.SUM5 * Q10 * (PSI * Math::sqrt(PSI));
  }

  // The third-order sum, at most what the last accepted step predicts for it: SUM3_a q^6.
  Real capped_sum3(const Real& SUM3) const {
    const Real Q = TRIAL_.H / LAST_.H;
    const Real Q2 = Q * Q;
    const Real PREDICTED = LAST_.SUMS.SUM3 * (Q2 * Q2 * Q2);
    return PREDICTED > 0.0 && SUM3 > PREDICTED ? PREDICTED : SUM3;
  }

  // The guarded estimate's norm: the sums taken as over one component, sqrt(SUMp).
  static constexpr int EUCLIDEAN = 1;

  bool GUARDED_;
  Real RHO2_;  // rho^2 = SAFE^8: the floor of err5 in the sums
  Trial TRIAL_;
  Trial LAST_;    // the last accepted step
  Trial BEFORE_;  // the one before it
};

using ErrorEstimate = BasicErrorEstimate<double>;

}  // namespace erk8::core
