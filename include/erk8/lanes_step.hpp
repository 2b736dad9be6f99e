// The trial step of K members in lockstep, compiled once in the library for each offered K
// rather than in every caller's unit for each kind of member: the right-hand side is reached
// through a pointer, once per stage for all lanes, and the step's arithmetic runs on the widest
// vectors the processor offers (src/modern/lanes_step.cpp). Each lane gets the bits of its own
// step.
#pragma once

#include "core/lanes.hpp"
#include "core/stage_vectors.hpp"
#include "core/step.hpp"
#include "core/views.hpp"

namespace [[gnu::visibility("default")]] erk8 {
namespace detail {

// The lanes' right-hand side on N components: evaluate(context, t, y, dydt) evaluates every lane
// with a member, all at once or member by member on its own state, as the caller's unit decides
// (lockstep.hpp), so that a member's right-hand side is inlined there.
template <int K>
struct LanesCall {
  using Number = core::Lanes<K>;
  int N;
  void* context;
  void (*evaluate)(void* context, const Number& t, const Number* y, Number* dydt);
};

// A trial step of the lanes as core::step takes it: from *X with the state Y and the step *H,
// STAGES.K1 holding the derivative at X; the step leaves *XPH, the stage vectors and *SUMS as
// core::step does.
template <int K>
struct LanesTrial {
  using Number = core::Lanes<K>;
  using Block = core::Plain<Number>;
  LanesCall<K> F;
  const Number* X;
  Block Y;
  const Number* H;
  core::StageVectors<Block> STAGES;
  core::LaneTolerances<K> TOL;
  Number* XPH;
  core::Sums<Number>* SUMS;
};

// Takes the trial step; defined for K = 2, 4 and 8 (exported explicitly: the lanes' types are
// the core's, which a shared library hides).
template <int K>
[[gnu::visibility("default")]] void step_lanes(const LanesTrial<K>& trial);

// Evaluates the lanes' right-hand side at t, y into dydt, as the step does.
template <int K>
[[gnu::visibility("default")]] void evaluate_lanes(const LanesCall<K>& f,
                                                  const core::Lanes<K>& t,
                                                  const core::Lanes<K>* y, core::Lanes<K>* dydt);

// True when the processor has AVX2, on which the library's step runs (false off x86-64).
[[gnu::visibility("default")]] bool has_avx2();

}  // namespace detail
}  // namespace erk8
