// The scaled error of a trial step: the combined estimate, or the guarded estimate that holds it
// up where its fifth-order part passes near zero.
//
// The combined estimate err = err5^2 / sqrt(err5^2 + 0.01 err3^2) behaves as h^8 through
// err5^2: where the fifth-order estimate of a step happens to vanish (a zero of its leading
// elementary differentials, or a cancellation between them; with one component nothing else
// holds the norm up) it collapses, the controller takes the step as far too easy, and the next
// step grows by the largest ratio. The guard does not trust an estimate that falls well below
// what the last accepted step predicts for this one.
//
// Prediction. The controller's model is err = phi h^8 with phi changing slowly between steps, so
// the last accepted step (h_a, err_a) predicts err_a q^8, q = |h / h_a|. A genuinely smoother
// solution lowers phi; it then lowers the third-order part as well, which is independent of the
// fifth-order one: err3 = psi h^4, and psi / psi_a = (err3 / err3_a) / q^4. Only a drop that the
// third-order part does not share is suspect, so the prediction is err_a q^8 min(1, psi / psi_a).
//
// Floor. The guarded estimate is max(err, rho * prediction). When a step's estimate is raised
// to the floor, its error by the model is the prediction P, and the controller scales the step
// so that the estimate would become SAFE^8: the next step's error by the model is then
// P SAFE^8 / (rho P) = SAFE^8 / rho. The smallest rho for which that step still passes the test
// err <= 1 is rho = SAFE^8 (0.43 with the default safety factor): one collapsed estimate can no
// longer lead to a step that fails the tolerance by the controller's own model, and no larger
// fraction is used, so that an estimate within the band the safety factor allows around the
// prediction (SAFE^8 ... SAFE^-8 of it) passes unchanged. The first step has no prediction and
// keeps the combined estimate.
#pragma once

#include <cmath>

#include "step.hpp"
#include "views.hpp"

namespace erk8::core {

class ErrorEstimate {
 public:
  ErrorEstimate(bool GUARDED, double SAFE) : GUARDED_(GUARDED), RHO_(std::pow(SAFE, 8.0)) {}

  // The scaled error of the trial step H with the sums SUMS.
  double of(int N, double H, const ErrorSums& SUMS) {
    const double ERR = combined_error(N, H, SUMS);
    if (!GUARDED_) return ERR;
    // err3 up to the factor 1 / sqrt(N), which cancels in its ratio.
    TRIAL_ = {std::fabs(H), ERR, std::fabs(H) * std::sqrt(SUMS.SUM3)};
    if (ACCEPTED_.H > 0.0) TRIAL_.ERR = max2(RHO_ * predicted(TRIAL_), ERR);  // NaN passes
    return TRIAL_.ERR;
  }

  // The last trial step was accepted: its estimate predicts the next ones.
  void accept() {
    if (GUARDED_) ACCEPTED_ = TRIAL_;
  }

 private:
  struct Trial {
    double H = 0.0;     // |h|
    double ERR = 0.0;   // the estimate, guarded
    double ERR3 = 0.0;  // the third-order part, |h| sqrt(SUM3)
  };

  // err_a q^8 min(1, psi / psi_a), written without dividing by a vanishing err3_a.
  double predicted(const Trial& T) const {
    const double Q = T.H / ACCEPTED_.H;
    const double Q4 = (Q * Q) * (Q * Q);
    const double SHARED = T.ERR3 < Q4 * ACCEPTED_.ERR3 ? T.ERR3 / ACCEPTED_.ERR3 : Q4;
    return ACCEPTED_.ERR * Q4 * SHARED;
  }

  bool GUARDED_;
  double RHO_;
  Trial TRIAL_;
  Trial ACCEPTED_;
};

}  // namespace erk8::core
