// The step-size control of K members in lockstep, over the lanes at once: the head tests, the
// error norm, the verdict on a trial, the acceptance, the commit and the choice of the next step
// do in every lane the IEEE operations, comparisons and selections that the integration loop
// (core/integrator.hpp) does for its member, so each lane keeps its member's bits. A branch of
// the loop is a selection here under the mask of the lanes that take it. What cannot run over
// lanes stays lane by lane: std::pow (glibc's is not reproducible in vectors; the lanes' powers
// are issued back to back, independent of each other), the guarded error estimate and the
// stiffness verdict, which come once in many steps.
#pragma once

#include <cmath>
#include <limits>
#include <optional>

#include "core/error_estimate.hpp"
#include "core/integrator.hpp"
#include "core/lanes.hpp"
#include "core/stage_vectors.hpp"
#include "core/step.hpp"
#include "core/views.hpp"

namespace [[gnu::visibility("default")]] erk8 {
namespace detail {

// Compiled in the library for K = 2, 4 and 8 (src/modern/lanes_step.cpp), on the widest vectors
// the processor offers.
template <int K>
class LaneControl {
 public:
  using Number = core::Lanes<K>;
  using V = typename Number::Vector;
  // Counts, and masks of lanes: all bits set in a lane that is in, none in one that is not.
  using I = typename Number::Bits;
  using Block = core::Plain<Number>;
  // Sets of lanes, lane l in bit l, are what goes in and out; masks stay inside. (Vectors are
  // not returned by value: that changes the calling convention, as GCC notes.)
  using LaneSet = unsigned;

  // Takes lane l's member over from its loop, which has just started it.
  template <class Loop>
  void load(int l, const Loop& loop, double XEND, const core::Settings& S) {
    const core::ControlConstants<double> c = loop.control_constants();
    X[l] = loop.x();
    H[l] = loop.h();
    XEND_[l] = XEND;
    HMAX_[l] = c.HMAX;
    POSNEG_[l] = c.POSNEG;
    ERREXP_[l] = c.ERREXP;
    QMAX_[l] = c.QMAX;
    QMIN_[l] = c.QMIN;
    UROUND_[l] = S.UROUND;
    SAFE_[l] = S.SAFE;
    BETA_[l] = S.BETA;
    NMAX_[l] = S.NMAX;
    NSTIFF_[l] = S.NSTIFF;
    DUE_[l] = S.NSTIFF;
    GUARDED_[l] = S.GUARDED_ERROR ? -1 : 0;
    estimate_[l].emplace(S.GUARDED_ERROR, S.SAFE);
    stiffness_[l] = {};
    NSTHIT_[l] = 0;
    ERRPRV_[l] = 1.0e-4;
    const Counts& counts = loop.counts();
    NFEV_[l] = counts.nfev;
    NSTEP_[l] = counts.nstep;
    NACCEPT_[l] = counts.naccept;
    NREJECT_[l] = counts.nreject;
    ATEND_[l] = WASREJ_[l] = NONFINITE_[l] = STIFF_[l] = 0;
  }

  // The head tests before a trial of the lanes in m: the lanes whose run ends at the step limit
  // and those whose step became too small; the others' trials are counted and cut at the end of
  // the interval.
  struct Ended {
    LaneSet step_limit;
    LaneSet step_too_small;
  };
  Ended head(LaneSet lanes);

  // The verdicts on the trials of the lanes in m, which ended at XPH with the error sums SUMS
  // and the new solutions in K5: the accepted ones. A rejected lane's step size is reduced.
  LaneSet judge(LaneSet lanes, int N, const Number& XPH, const core::Sums<Number>& SUMS,
                const Block& K5);

  // The acceptance of the lanes in m, the derivative at their new solutions in K4: the next
  // step size, and the stiffness verdict where it is due.
  void accept(LaneSet lanes, int N, const core::StageVectors<Block>& STAGES);

  // Makes the accepted steps' ends of the lanes in m their current points: the new solution
  // K5 and its derivative K4 go to Y and K1.
  void commit(LaneSet lanes, int N, const Block& Y, const core::StageVectors<Block>& STAGES);

  // Closes the committed steps of the lanes in m: the lanes that reached the end of their
  // interval (their step size the proposed next one); the others take their next step size
  // within the largest step.
  LaneSet close(LaneSet lanes);

  // The lanes whose N components in v are all finite.
  static LaneSet finite_lanes(int N, const Block& v);

  // Lane l's step-size control, as its loop reports it.
  Counts counts(int l) const { return {NFEV_[l], NSTEP_[l], NACCEPT_[l], NREJECT_[l]}; }
  bool nonfinite_trial(int l) const { return NONFINITE_[l] != 0; }
  bool stiff(int l) const { return STIFF_[l] != 0; }
  // The last accepted step of lane l: its start, its size and its end.
  double accepted_start(int l) const { return XSTEP_[l]; }
  double accepted_step(int l) const { return HSTEP_[l]; }
  double accepted_end(int l) const { return XACC_[l]; }
  // Counts the 3 evaluations of a dense output prepared for lane l.
  void count_dense(int l) { NFEV_[l] += 3; }

  Number X = 0.0;  // every lane's current point
  Number H = 0.0;  // and its step size

 private:
  void powers(LaneSet lanes, LaneSet accepted);

  V XEND_{}, HMAX_{}, POSNEG_{}, ERREXP_{}, QMAX_{}, QMIN_{}, UROUND_{}, SAFE_{}, BETA_{};
  V ERRPRV_{}, ERRNRM_{}, POW_{}, POW_PREVIOUS_{}, HNEXT_{}, XPH_{}, XACC_{}, XSTEP_{}, HSTEP_{};
  I NMAX_{}, NSTIFF_{}, DUE_{}, NSTHIT_{};
  I NFEV_{}, NSTEP_{}, NACCEPT_{}, NREJECT_{};
  I ATEND_{}, WASREJ_{}, NONFINITE_{}, STIFF_{}, GUARDED_{};
  std::optional<core::ErrorEstimate> estimate_[K];
  core::StiffnessMonitor<double> stiffness_[K] = {};
};

extern template class LaneControl<2>;
extern template class LaneControl<4>;
extern template class LaneControl<8>;

}  // namespace detail
}  // namespace erk8
