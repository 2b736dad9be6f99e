// The scaled error of a trial step: the combined estimate, or the guarded estimate that holds it
// up where its fifth-order part passes near zero.
//
// The combined estimate err = err5^2 / sqrt(err5^2 + 0.01 err3^2) behaves as h^8 through
// err5^2 (err5 = |h| sqrt(SUM5 / N) as h^6, err3 as h^4). Where the fifth-order estimate of a
// step happens to vanish (a zero of its leading term along the solution, or a cancellation
// between its terms; with one component nothing else holds the norm up) err collapses, the step
// passes whatever its size, and the next one grows by the largest ratio. The guard holds err5,
// the part that collapses, up to a fraction of what the last accepted step predicts for it.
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

#include <cmath>

#include "step.hpp"
#include "views.hpp"

namespace erk8::core {

class ErrorEstimate {
 public:
  ErrorEstimate(bool GUARDED, double SAFE) : GUARDED_(GUARDED), RHO_(std::pow(SAFE, 4.0)) {}

  // The scaled error of the trial step H with the sums SUMS.
  double of(int N, double H, const ErrorSums& SUMS) {
    if (!GUARDED_) return combined_error(N, H, SUMS);
    TRIAL_ = {std::fabs(H), std::sqrt(SUMS.SUM5), std::sqrt(SUMS.SUM3)};
    if (ACCEPTED_.H == 0.0) return combined_error(N, H, SUMS);
    const double FLOOR = RHO_ * predicted5(TRIAL_);
    return combined_error(N, H, {max2(FLOOR * FLOOR, SUMS.SUM5), SUMS.SUM3});  // NaN passes
  }

  // The last trial step was accepted: its parts predict the next ones.
  void accept() {
    if (GUARDED_) ACCEPTED_ = TRIAL_;
  }

 private:
  // The parts of a step per unit step and up to the factor 1 / sqrt(N), which cancels in their
  // ratios: R5 = sqrt(SUM5) behaves as h^5, R3 = sqrt(SUM3) as h^3.
  struct Parts {
    double H = 0.0;  // |h|; 0 before the first accepted step
    double R5 = 0.0;
    double R3 = 0.0;
  };

  // R5_a q^5 min(1, (R3 / R3_a) / q^3) = R5_a q^2 min(q^3, R3 / R3_a), written without
  // dividing by a vanishing R3_a.
  double predicted5(const Parts& T) const {
    const double Q = T.H / ACCEPTED_.H;
    const double Q2 = Q * Q;
    const double Q3 = Q2 * Q;
    const double SHARED = T.R3 < Q3 * ACCEPTED_.R3 ? T.R3 / ACCEPTED_.R3 : Q3;
    return ACCEPTED_.R5 * Q2 * SHARED;
  }

  bool GUARDED_;
  double RHO_;
  Parts TRIAL_;
  Parts ACCEPTED_;
};

}  // namespace erk8::core
