// The integration loop's state and its steps: set-up, the head tests, trial steps with step-size
// control, the stiffness monitor, acceptance, dense output and the choice of the next step. Each
// face drives it: the classic loop with its callback and messages, the modern stepper with its
// statuses. Nothing here prints or owns storage.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "counts.hpp"
#include "defaults.hpp"
#include "dense.hpp"
#include "error_estimate.hpp"
#include "initial_step.hpp"
#include "number.hpp"
#include "stage_vectors.hpp"
#include "step.hpp"
#include "step_record.hpp"
#include "storage.hpp"
#include "views.hpp"

namespace erk8::core {

// The options that shape the loop, decoded by the face, in the number Real of the step-size
// control.
template <class Real>
struct BasicSettings {
  Count NMAX = defaults::max_steps;           // steps beyond which the run ends
  Real UROUND = default_uround<Real>();       // rounding unit
  Real SAFE = defaults::safety;               // safety factor of the controller
  Real BETA = defaults::beta;                 // stabilisation of the controller
  Real FAC1 = defaults::min_step_ratio;       // smallest ratio of new to old step
  Real FAC2 = defaults::max_step_ratio;       // largest ratio of new to old step
  Count NSTIFF = defaults::stiffness_period;  // accepted steps between stiffness tests (> 0)
  // With true, a trial step with a non-finite error estimate is rejected and retried with the
  // smallest allowed ratio instead of going on with a NaN step size.
  bool REJECT_NONFINITE_ERROR = false;
  // With true the step that reaches the end of the interval ends exactly at XEND; the classic
  // face keeps X = X + H, which may miss XEND by a unit in the last place.
  bool END_AT_XEND = false;
  // With true, the guarded error estimate (error_estimate.hpp) instead of the combined one.
  bool GUARDED_ERROR = false;
};
using Settings = BasicSettings<double>;

// The stiffness monitor: counts stiff and non-stiff verdicts across the whole integration, on the
// values (number.hpp) of the vectors.
template <class Real>
struct StiffnessMonitor {
  Real STFRAT = 0.0;
  Count NSTHIT = 0;
  Count NNOHIT = 0;

  // Compares the derivative at the new solution (K4) with that at the twelfth-stage argument
  // (K3), both at the end of the step. Returns true on the fifteenth stiff verdict in a row
  // that six non-stiff verdicts have not interrupted.
  template <class Size, class Vec>
  bool stiff_verdict(Size N, Real H, const StageVectors<Vec>& K) {
    Real SUMDF = 0.0;
    Real SUMDY = 0.0;
    for (int i = 1; i <= N; ++i) {
      const Real DF = value_of(K.K4(i)) - value_of(K.K3(i));
      SUMDF = SUMDF + DF * DF;
      const Real DY = value_of(K.K5(i)) - value_of(K.Y1(i));
      SUMDY = SUMDY + DY * DY;
    }
    if (SUMDY > 0.0) STFRAT = magnitude(H) * NumberTraits<Real>::sqrt(SUMDF / SUMDY);
    if (STFRAT > 6.1) {
      NNOHIT = 0;
      NSTHIT = NSTHIT + 1;
      return NSTHIT == 15;
    }
    NNOHIT = NNOHIT + 1;
    if (NNOHIT == 6) NSTHIT = 0;
    return false;
  }
};

// How a call of advance ended.
enum class Advance { accepted, step_limit, step_too_small };

// Where the data for the dense output of the last accepted step is. The stage vectors hold it
// from the step's acceptance until a later trial step, or the preparation of the dense output,
// overwrites them; once prepared, the dense output stays valid until the next acceptance.
enum class LastStep {
  none,      // no step accepted yet
  stages,    // in the stage vectors, as advance left them
  swapped,   // in the stage vectors, its two ends exchanged by a Commit::Swap commit
  prepared,  // its dense output is prepared
  lost,      // overwritten before it was prepared: by a trial step, a Commit::Copy commit, or a
             // preparation that an exception cut short
  restarted, // the face changed the state since (restart): the step no longer leads to it
};

// How an accepted step becomes the current state: Copy writes the new solution and derivative
// into Y and K1 (the classic face's Y is the caller's array); Swap exchanges the views (the
// values of fixed-size vectors), which keeps the old state for a dense output prepared after the step.
enum class Commit { Copy, Swap };

// The number of the vectors of type Vec.
template <class Vec>
using NumberOf = std::remove_cvref_t<decltype(std::declval<const Vec&>()(1))>;

// The loop works in the number T of its vectors: the points, the step sizes and the state. The
// step-size control decides on values (number.hpp): the error norm, the ratios and the largest
// step are of T's value type R, so that a step size only follows an input through the end of the
// interval.
template <class Rhs, class Vec, class ConstVec, Commit COMMIT>
class Integrator {
 public:
  using T = NumberOf<Vec>;
  using R = ValueOf<T>;

  Integrator(int N, Rhs F, T X, Vec Y, T XEND, R HMAX, T H, Tolerances<ConstVec> TOL,
             StageVectors<Vec> K, BasicSettings<R> S, BasicStepRecord<T>& REC)
      : N_(extent<Vec>(N)), F_(std::move(F)), X_(X), Y_(Y), XEND_(XEND), HMAX_(HMAX), H_(H),
        TOL_(TOL), K_(K), S_(S), REC_(REC), ERREXP_(0.125 - 0.2 * S.BETA), QMAX_(1.0 / S.FAC1),
        QMIN_(1.0 / S.FAC2), POSNEG_(XEND - X < 0.0 ? -1.0 : 1.0),
        ESTIMATE_(S.GUARDED_ERROR, S.SAFE), ERRPRV_POW_(previous_power(ERRPRV_)),
        UNTIL_STIFFNESS_TEST_(S.NSTIFF) {}

  // Evaluates the derivative at the initial point into K1 and, when no step was given, chooses
  // the first one; counts 2 evaluations either way.
  void start() {
    F_(X_, Y_.data(), K_.K1.data());
    HMAX_ = magnitude(HMAX_);
    const int IORD = 8;
    if (H_ == 0.0) {
      H_ = initial_step(N_, F_, X_, Y_, POSNEG_, K_.K1, K_.K2, K_.K3, IORD, HMAX_, TOL_);
    }
    C_.nfev += 2;
    REC_.XBEG = X_;
  }

  // Tries steps until one is accepted or a head test ends the run. With REFRESH the derivative
  // at the current point is evaluated anew before every trial (the state was altered); that
  // evaluation is not counted. An accepted step leaves the new solution in K5, the derivative
  // there in K4 and the stiffness verdict in stiff().
  Advance advance(bool REFRESH) {
    for (;;) {
      if (const std::optional<Advance> end = begin_trial()) return *end;
      if (REFRESH) refresh();
      const TrialStep<T> TRIAL = trial();
      if (!judge(TRIAL.XPH, TRIAL.SUMS)) continue;
      // The derivative at the new point does not depend on the next step size, so it is
      // evaluated first and overlaps the power's latency.
      F_(XPH_, K_.K5.data(), K_.K4.data());
      accept();
      return Advance::accepted;
    }
  }

  // The pieces of advance, for a driver that takes the trial step itself (members in lockstep):
  // the head tests before a trial of h() from x(), which end the run or count the trial;
  std::optional<Advance> begin_trial() {
    if (C_.nstep > S_.NMAX) return Advance::step_limit;
    if (0.1 * magnitude(value_of(H_)) <= magnitude(value_of(X_)) * S_.UROUND) {
      return Advance::step_too_small;
    }
    if ((X_ + 1.01 * H_ - XEND_) * POSNEG_ > 0.0) {
      H_ = XEND_ - X_;
      ATEND_ = true;
    }
    C_.nstep = C_.nstep + 1;
    if (LAST_ == LastStep::stages || LAST_ == LastStep::swapped) LAST_ = LastStep::lost;
    return std::nullopt;
  }

  // the verdict on the trial that ended at XPH with the error sums SUMS: false when it is
  // rejected and the step size reduced; when it is accepted, the derivative at K5 goes to K4
  // before accept().
  bool judge(T XPH, const Sums<T>& SUMS) {
    XPH_ = XPH;
    count_step(C_.nfev);
    const Sums<R> VALUES{value_of(SUMS.SUM5), value_of(SUMS.SUM3)};
    ERRNRM_ = screened(ESTIMATE_.of(N_, value_of(H_), VALUES));
    if (!(ERRNRM_ <= 1.0)) {
      HNEXT_ = H_ / min2(QMAX_, R(coarse_pow(ERRNRM_, ERREXP_) / S_.SAFE));
      WASREJ_ = true;
      NONFINITE_TRIAL_ = !Math::isfinite(ERRNRM_);
      if (C_.naccept >= 1) C_.nreject = C_.nreject + 1;
      ATEND_ = false;
      H_ = HNEXT_;
      return false;
    }
    return true;
  }

  void accept() {
    C_.nfev += 1;
    HNEXT_ = H_ / max2(QMIN_, min2(QMAX_, controlled(coarse_pow(ERRNRM_, ERREXP_))));
    XSTEP_ = X_;
    HSTEP_ = H_;
    XACC_ = ATEND_ && S_.END_AT_XEND ? XEND_ : XPH_;
    ERRPRV_ = max2(ERRNRM_, R(1.0e-4));
    ERRPRV_POW_ = previous_power(ERRPRV_);
    ESTIMATE_.accept();
    C_.naccept = C_.naccept + 1;
    STIFF_ = false;
    NONFINITE_TRIAL_ = false;
    // naccept % NSTIFF == 0, without a division per step.
    const bool PERIOD_ENDS = --UNTIL_STIFFNESS_TEST_ == 0;
    if (PERIOD_ENDS) UNTIL_STIFFNESS_TEST_ = S_.NSTIFF;
    if (PERIOD_ENDS || stiffness_.NSTHIT > 0) {
      STIFF_ = stiffness_.stiff_verdict(N_, value_of(H_), K_);
    }
    LAST_ = LastStep::stages;
  }

  // The face changed the state (an event's action): the integration goes on from X, a point of
  // the last accepted step, with the state YNEW[0 ... N-1]. The derivative there is evaluated
  // and counted; the proposed step size (within the largest step), the counts and the stiffness
  // monitor stay.
  template <class Values>
  void restart(T X, const Values& YNEW) {
    for (int i = 1; i <= N_; ++i) Y_(i) = YNEW[i - 1];
    // The current state's storage held the new solution of a swapped step; and whatever was
    // prepared describes a step that no longer ends at the current state.
    LAST_ = LastStep::restarted;
    X_ = X;
    refresh();
    C_.nfev += 1;
    ATEND_ = false;
    if (magnitude(H_) > HMAX_) H_ = POSNEG_ * HMAX_;
  }

  // Prepares the dense output of the last accepted step into CONT for the components ICOMP, once
  // per step; counts 3 evaluations. Returns false, and does nothing, when the step's data is no
  // longer at hand (last_step() none or lost). With Commit::Copy it must come before commit,
  // which overwrites the old state; with Commit::Swap it may come before or after.
  template <class ContView, class CompView>
  bool prepare_dense(const ContView& CONT, const CompView& ICOMP, int NRDENS) {
    if (LAST_ == LastStep::prepared) return true;
    if (LAST_ != LastStep::stages && LAST_ != LastStep::swapped) return false;
    StageVectors<Vec> K = K_;
    Vec YOLD = Y_;
    if (LAST_ == LastStep::swapped) {
      std::swap(YOLD, K.K5);
      std::swap(K.K1, K.K4);
    }
    // The further stages overwrite the step's data as they go.
    LAST_ = LastStep::lost;
    core::prepare_dense(N_, F_, XSTEP_, YOLD, HSTEP_, K, CONT, ICOMP, NRDENS);
    record_dense(C_.nfev, REC_, HSTEP_);
    LAST_ = LastStep::prepared;
    return true;
  }

  // Makes the accepted step's end the current point.
  void commit() {
    if constexpr (COMMIT == Commit::Copy) {
      for (int i = 1; i <= N_; ++i) {
        K_.K1(i) = K_.K4(i);
        Y_(i) = K_.K5(i);
      }
      if (LAST_ == LastStep::stages) LAST_ = LastStep::lost;
    } else {
      std::swap(Y_, K_.K5);
      std::swap(K_.K1, K_.K4);
      if (LAST_ == LastStep::stages) LAST_ = LastStep::swapped;
    }
    REC_.XBEG = X_;
    X_ = XACC_;
  }

  // Closes a committed step: true when it reached the end of the interval (the step size is then
  // the proposed next one), otherwise chooses the next step within the largest step.
  bool close_step() {
    if (ATEND_) {
      H_ = HNEXT_;
      return true;
    }
    if (magnitude(HNEXT_) > HMAX_) HNEXT_ = POSNEG_ * HMAX_;
    if (WASREJ_) HNEXT_ = POSNEG_ * min2(magnitude(HNEXT_), magnitude(H_));
    WASREJ_ = false;
    H_ = HNEXT_;
    return false;
  }

  T x() const { return X_; }
  T h() const { return H_; }
  // The last accepted step: its start, its size and where its dense output's data is.
  T accepted_start() const { return XSTEP_; }
  T accepted_step() const { return HSTEP_; }
  // Where the last accepted step ends: X + H, or XEND itself with END_AT_XEND.
  T accepted_end() const { return XACC_; }
  LastStep last_step() const { return LAST_; }
  T xph() const { return XPH_; }
  const Vec& y() const { return Y_; }
  // The derivative at the current point, after start or commit.
  const Vec& derivative() const { return K_.K1; }
  bool stiff() const { return STIFF_; }
  // True when the last trial was rejected for a non-finite error or solution (and no step has
  // been accepted since): a step size that then became too small collapsed on non-finite values.
  bool nonfinite_trial() const { return NONFINITE_TRIAL_; }
  const Counts& counts() const { return C_; }

 private:
  // The trial step of H from X: scalar code for fixed-size storage of a few components
  // (Vec::scalar_step); checked views (the classic face's) checked once for all components
  // and the step taken in unchecked ones.
  TrialStep<T> trial() {
    if constexpr (requires { requires Vec::scalar_step; }) {
      return scalar_step(N_, F_, X_, Y_, H_, K_, TOL_);
    } else if constexpr (requires { Vec::checks_subscripts; }) {
      return step(N_, F_, X_, unchecked(N_, Y_), H_, unchecked(N_, K_), TOL_.unchecked(N_));
    } else {
      return step(N_, F_, X_, Y_, H_, K_, TOL_);
    }
  }

  // The derivative at the current point, anew after the state was altered.
  void refresh() { F_(X_, Y_.data(), K_.K1.data()); }

  // A step that would be accepted although its new solution is not finite is rejected; with
  // REJECT_NONFINITE_ERROR so is a NaN estimate, both with the smallest step ratio.
  R screened(R ERRNRM) const {
    const R INF = Math::infinity();
    if (S_.REJECT_NONFINITE_ERROR && Math::isnan(ERRNRM)) return INF;
    if (ERRNRM <= 1.0 && !all_finite(N_, K_.K5)) return INF;
    return ERRNRM;
  }

  // ERRPOW / ERRPRV^BETA / SAFE. With BETA = 0 the power is exactly 1 and dividing by it changes
  // nothing, so neither is done.
  R controlled(R ERRPOW) const {
    if (S_.BETA == 0.0) return ERRPOW / S_.SAFE;
    return ERRPOW / ERRPRV_POW_ / S_.SAFE;
  }

  // ERRPRV^BETA, taken when ERRPRV is set: the next acceptance's ratio then waits on one power
  // only, and the trials between reuse it.
  R previous_power(R ERRPRV) const {
    return S_.BETA == 0.0 ? R(1.0) : R(coarse_pow(ERRPRV, S_.BETA));
  }

  using Math = NumberTraits<R>;

  decltype(extent<Vec>(0)) N_;  // a constant when Vec has a fixed size
  Rhs F_;
  T X_;
  Vec Y_;
  T XEND_;
  R HMAX_;
  T H_;
  Tolerances<ConstVec> TOL_;
  StageVectors<Vec> K_;
  BasicSettings<R> S_;
  BasicStepRecord<T>& REC_;
  R ERREXP_;
  R QMAX_;
  R QMIN_;
  R POSNEG_;
  BasicErrorEstimate<R> ESTIMATE_;
  R ERRPRV_ = 1.0e-4;
  R ERRPRV_POW_;  // ERRPRV^BETA
  Count UNTIL_STIFFNESS_TEST_;  // accepted steps until the next periodic stiffness test
  R ERRNRM_ = 0.0;  // of the last trial
  T XPH_ = 0.0;
  T XSTEP_ = 0.0;  // the start of the last accepted step
  T HSTEP_ = 0.0;  // its size
  T XACC_ = 0.0;   // and its end
  T HNEXT_ = 0.0;
  bool ATEND_ = false;
  bool WASREJ_ = false;
  bool STIFF_ = false;
  bool NONFINITE_TRIAL_ = false;
  LastStep LAST_ = LastStep::none;
  StiffnessMonitor<R> stiffness_;
  Counts C_;
};

}  // namespace erk8::core
