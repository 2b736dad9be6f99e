// Members of an ensemble stepped K at a time in lockstep on one thread. Every trial step of the
// K lanes runs through the core's step with the lanes as its number (core/lanes.hpp), compiled
// once in the library (lanes_step.hpp), so the stage sums and the error norm of the members
// interleave and hide each other's latency. Each member starts as its stepper starts it and keeps
// its own step size, rejections, controller, stiffness monitor and end in the lanes' control
// (lanes_control.hpp), which decides over all lanes at once and per lane alike. A lane whose
// member has finished takes the next one. The right-hand side is called lane by lane, or once
// for all lanes when it offers that (lanes.hpp). Each member's result is bit-identical to its
// solve.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/integrator.hpp"
#include "core/lanes.hpp"
#include "core/views.hpp"
#include "dense_step.hpp"
#include "ensemble.hpp"
#include "lanes.hpp"
#include "lanes_control.hpp"
#include "lanes_step.hpp"
#include "orientation.hpp"
#include "solve.hpp"
#include "stepper.hpp"
#include "validate.hpp"

namespace erk8::detail {

// Members that lockstep leaves to solve: events, an observer and a dense output need the
// stepper's per-step work, and an empty interval takes no step.
inline bool solved_alone(double t0, double t1, const Options& options) {
  return t0 == t1 || !options.events.empty() || options.observer || options.dense_output;
}

// A member's right-hand side on its lane's vectors: the lane's components are gathered into
// contiguous scratch for the call and the derivative scattered back.
template <class F>
struct LaneRhs {
  F* f;
  std::span<double> y;
  std::span<double> dydt;
  void operator()(double t, core::LanePointer in, core::LanePointer out) const {
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = in.first[i * in.lanes];
    (*f)(t, std::span<const double>(y), dydt);
    for (std::size_t i = 0; i < y.size(); ++i) out.first[i * out.lanes] = dydt[i];
  }
};

template <int K, class F>
class Lockstep {
  using M = Member<F>;
  using Build = std::function<M(std::size_t)>;
  using Number = core::Lanes<K>;
  using Block = core::Plain<Number>;
  using Control = LaneControl<K>;
  // The loop that starts a lane's member as its stepper starts it; the lanes' control takes the
  // member over from there.
  using Loop = core::Integrator<LaneRhs<F>, core::LaneView, core::Plain<const double>,
                                core::Commit::Copy>;

  // A lane and the member in it.
  struct Lane {
    std::size_t index = 0;
    std::optional<M> member;
    Result result;          // the grid so far
    std::size_t next = 0;   // the next grid point
    Orientation<double> along{0.0, 1.0};
    std::exception_ptr error;  // of the right-hand side in the lanes' step
  };

  // The lanes' right-hand side for the library's step (lanes_step.hpp): all lanes at once when F
  // offers that, else lane by lane on the lanes' own vectors.
  LanesCall<K> lanes_call() {
    LanesCall<K> call{static_cast<int>(n_), this, nullptr, &each_lane, lane_states_.data(),
                      lane_derivatives_.data()};
    if constexpr (LaneRightHandSide<F, K>) call.lanes = &all_lanes;
    return call;
  }

  // An exception makes every listed member solved again on its own.
  static void all_lanes(void* self, const Number& t, const Number* y, Number* dydt) {
    Lockstep& s = *static_cast<Lockstep*>(self);
    if (s.lanes_failed_) return;
    try {
      F::lanes(std::span<const F* const, K>(s.lane_rhs_), t, std::span<const Number>(y, s.n_),
               std::span<Number>(dydt, s.n_));
    } catch (...) {
      s.lanes_failed_ = true;
    }
  }

  // Each listed lane's right-hand side on its own vector; an exception ends only the lane's
  // member.
  static void each_lane(void* self, const Number& t, const double* in, double* out) {
    Lockstep& s = *static_cast<Lockstep*>(self);
    const std::size_t n = s.n_;
    for (int a = 0; a < s.trials_; ++a) {
      F* const f = s.trial_rhs_[a];
      if (!f) continue;
      const std::size_t l = static_cast<std::size_t>(s.trial_lanes_[a]);
      try {
        (*f)(t[static_cast<int>(l)], std::span<const double>(in + l * n, n),
             std::span<double>(out + l * n, n));
      } catch (...) {
        s.lanes_[l].error = std::current_exception();
        s.trial_rhs_[a] = nullptr;
      }
    }
  }

 public:
  Lockstep(Build build, const LockstepSettings& settings)
      : build_(std::move(build)), settings_(settings), lanes_(K) {}

  // Rounds of one trial step for every lane with a member, until no member is left.
  void run() {
    for (;;) {
      const unsigned listed = ready_lanes();
      if (!listed) return;
      list(listed);
      if constexpr (LaneRightHandSide<F, K>) point_lane_rhs();
      trial_step();
      if (lanes_failed_) {
        solve_listed_alone();
        continue;
      }
      const unsigned accepted = control_.judge(without_thrown(listed), static_cast<int>(n_), xph_,
                                               sums_, block(5));
      // The derivative at the new solution of every accepted trial.
      list(accepted);
      evaluate_lanes<K>(lanes_call(), xph_, block(5).data(), block(4).data());
      if (lanes_failed_) {
        solve_listed_alone();
        continue;
      }
      conclude(without_thrown(accepted));
    }
  }

 private:
  static constexpr unsigned ALL = (1u << K) - 1;
  static unsigned lane_bit(int l) { return 1u << l; }
  // Calls act(l) for every lane l in lanes.
  template <class Act>
  static void each(unsigned lanes, Act act) {
    for (int l = 0; l < K; ++l) {
      if (lanes & lane_bit(l)) act(l);
    }
  }

  // The lanes' trials of this round: their lanes and right-hand sides.
  void list(unsigned lanes) {
    trials_ = 0;
    each(lanes, [this](int l) {
      trial_lanes_[trials_] = l;
      trial_rhs_[trials_] = &lanes_[l].member->rhs;
      ++trials_;
    });
  }

  // Every lane's right-hand side for a call of all lanes: an empty lane gets a listed one's.
  void point_lane_rhs() {
    for (int l = 0; l < K; ++l) {
      lane_rhs_[l] = lanes_[l].member ? &lanes_[l].member->rhs : trial_rhs_[0];
    }
  }

  // After an exception of the lanes' call of the right-hand side: every listed member is solved
  // again on its own, from a new build.
  void solve_listed_alone() {
    for (int a = 0; a < trials_; ++a) {
      const int l = trial_lanes_[a];
      settings_.deliver(
          run_member(lanes_[l].index, build_, settings_.keep_state, settings_.keep_grid));
      release(l);
    }
    trials_ = 0;
    lanes_failed_ = false;
  }

  // The lanes ready for the lanes' step: each with its member's next trial, or the next
  // member's first. A lane whose member ends at the head tests takes the next member.
  unsigned ready_lanes() {
    unsigned listed = 0;
    for (unsigned pending = ALL; pending;) {
      unsigned tested = 0;
      each(pending, [&](int l) {
        if (lanes_[l].member || take(l)) tested |= lane_bit(l);
      });
      const typename Control::Ended ended = control_.head(tested);
      const unsigned limit = ended.step_limit;
      const unsigned small = ended.step_too_small;
      listed |= tested & ~(limit | small);
      pending = limit | small;
      each(limit, [this](int l) { end_member(l, Status::step_limit); });
      each(small, [this](int l) {
        end_member(l, control_.nonfinite_trial(l) ? Status::nonfinite : Status::step_too_small);
      });
    }
    return listed;
  }

  // Puts the next member that is still running after its start into lane l; members that end
  // at the start or are solved alone are delivered on the way. False when none is left.
  bool take(int l) {
    for (std::optional<std::size_t> i = settings_.next(); i; i = settings_.next()) {
      bool started = false;
      MemberResult ended = guarded(*i, [&]() -> MemberResult {
        M member = build_(*i);
        validate(member.t0, member.t1, member.y0, member.options);
        if (solved_alone(member.t0, member.t1, member.options) || !fits(member.y0.size())) {
          return solve_alone(*i, member, settings_.keep_state, settings_.keep_grid);
        }
        start(l, *i, std::move(member));
        started = true;
        return {};
      });
      if (!started) {
        settings_.deliver(std::move(ended));
      } else if (!core::all_finite(static_cast<int>(n_), lane_vector(l, 1))) {
        end_member(l, Status::nonfinite);
      } else {
        return true;
      }
    }
    return false;
  }

  // True when a member of n components fits the lanes: not larger than the largest they take,
  // and of the size of the first member that came while every lane was empty.
  bool fits(std::size_t n) {
    if (n > settings_.largest) return false;
    if (n == n_) return true;
    for (const Lane& lane : lanes_) {
      if (lane.member) return false;
    }
    n_ = n;
    store_.assign(14 * n, Number(1.0));
    scratch_.assign(2 * n, 0.0);
    lane_states_.assign(K * n, 0.0);
    lane_derivatives_.assign(K * n, 0.0);
    cont_.assign(8 * n, 0.0);
    layout_ = DenseLayout(n, {});
    return true;
  }

  // Starts member index in lane l with its stepper's set-up, and hands it to the lanes'
  // control; an exception leaves the lane empty.
  void start(int l, std::size_t index, M member) {
    Lane& lane = lanes_[l];
    lane.index = index;
    const M& m = lane.member.emplace(std::move(member));
    const Options& o = m.options;
    const int n = static_cast<int>(n_);
    for (int i = 1; i <= n; ++i) lane_vector(l, 0)(i) = m.y0[i - 1];
    const ToleranceValues<double> tolerances(o, n_);
    StepRecord rec;
    Loop loop = loop_of<Loop>(n, rhs(lane), m.t0, m.t1, lane_vector(l, 0), lane_stages(l),
                              tolerances, o, rec);
    lane.along = Orientation<double>(m.t0, m.t1);
    fill_grid_at(m.t0, m.y0, o.t_eval, lane.next, lane.result);
    try {
      loop.start();
    } catch (...) {
      release(l);
      throw;
    }
    control_.load(l, loop, m.t1, core_settings(o));
    const auto value = [](const std::vector<double>& v, int i) {
      return v[v.size() == 1 ? 0 : static_cast<std::size_t>(i) - 1];
    };
    for (int i = 1; i <= n; ++i) {
      rtol_lanes(i)[l] = value(tolerances.rtol, i);
      atol_lanes(i)[l] = value(tolerances.atol, i);
    }
  }

  // One trial step of every listed lane, by the library's step of the lanes.
  void trial_step() {
    step_lanes<K>({lanes_call(), &control_.X, block(0), &control_.H, stages(),
                   core::LaneTolerances<K>(&rtol_lanes(1), &atol_lanes(1)), &xph_, &sums_});
  }

  // The lanes without the members whose right-hand side threw in the lanes' step: those end.
  unsigned without_thrown(unsigned lanes) {
    each(lanes, [&](int l) {
      if (!lanes_[l].error) return;
      end_thrown(l);
      lanes &= ~lane_bit(l);
    });
    return lanes;
  }

  // The accepted lanes after the derivative at their ends: taken as each member's stepper and
  // solve take its step. The stiffness stop and the grid go lane by lane, the rest over lanes.
  void conclude(unsigned accepted) {
    control_.accept(accepted, static_cast<int>(n_), stages());
    unsigned running = 0;
    unsigned committed = 0;  // by commit_on_grid
    each(accepted, [&](int l) {
      if (control_.stiff(l) && stops_stiff(l)) return;
      running |= lane_bit(l);
      if (!covers_grid(l)) return;
      committed |= lane_bit(l);
      if (!commit_on_grid(l)) running &= ~lane_bit(l);
    });
    control_.commit(running & ~committed, static_cast<int>(n_), block(0), stages());
    const unsigned nonfinite =
        running & ~Control::finite_lanes(static_cast<int>(n_), block(1));
    each(nonfinite, [this](int l) { end_member(l, Status::nonfinite); });
    const unsigned finished = control_.close(running & ~nonfinite);
    each(finished, [this](int l) { end_member(l, Status::success); });
  }

  // The stiffness verdict on lane l's accepted step, as its stepper takes it: true when the
  // member stops there.
  bool stops_stiff(int l) {
    Lane& lane = lanes_[l];
    if (!lane.result.stiff_at) lane.result.stiff_at = control_.X[l];
    if (!lane.member->options.stop_when_stiff) return false;
    end_member(l, Status::stiff);
    return true;
  }

  // True when lane l's accepted step reaches its member's next grid point.
  bool covers_grid(int l) const {
    const Lane& lane = lanes_[l];
    const std::span<const double> grid = lane.member->options.t_eval;
    return lane.next < grid.size() &&
           lane.along.beyond(grid[lane.next], control_.accepted_end(l)) <= 0.0;
  }

  // Commits lane l's accepted step with the grid points it reaches, from its dense output
  // prepared before the commit. False when the right-hand side threw there: the member ends.
  bool commit_on_grid(int l) {
    Lane& lane = lanes_[l];
    const int n = static_cast<int>(n_);
    const double start = control_.accepted_start(l);
    const double h = control_.accepted_step(l);
    try {
      LaneRhs<F> f = rhs(lane);
      core::prepare_dense(n, f, start, lane_vector(l, 0), h, lane_stages(l),
                          core::Plain<double>(cont_.data(), static_cast<int>(cont_.size())),
                          core::Plain<const int>(layout_.components_one_based().data(), n), n);
    } catch (...) {
      lane.error = std::current_exception();
      end_thrown(l);
      return false;
    }
    control_.count_dense(l);
    control_.commit(lane_bit(l), n, block(0), stages());
    const PreparedDense prepared{DenseStep(start, h, cont_, layout_).ending_at(control_.X[l]),
                                 std::span<const double>(scratch_).first(n_)};
    fill_grid(prepared, std::span<const double>(lane.member->options.t_eval), lane.next,
              lane.along, control_.X[l], true, lane.result);
    return true;
  }

  // Ends lane l's member with the exception its right-hand side threw.
  void end_thrown(int l) {
    try {
      std::rethrow_exception(lanes_[l].error);
    } catch (...) {
      settings_.deliver(thrown_now(lanes_[l].index));
    }
    release(l);
  }

  // The dense output of a step prepared before its commit, as fill_grid asks for it.
  struct PreparedDense {
    DenseStep step;
    std::span<const double> state;  // of the right size; fill_grid reads only that
    DenseStep dense() const { return step; }
    std::span<const double> y() const { return state; }
  };

  // Ends lane l's member with status, as its stepper and solve end it, and empties the lane.
  void end_member(int l, Status status) {
    Lane& lane = lanes_[l];
    const double x = control_.X[l];
    const double h = control_.H[l];
    Result r = std::move(lane.result);
    r.status = status;
    r.message = status_message(status, x, h, lane.member->options.max_steps, r.stiff_at,
                               control_.nonfinite_trial(l));
    r.t = x;
    r.y.resize(n_);
    for (std::size_t i = 0; i < n_; ++i) r.y[i] = lane_vector(l, 0)(static_cast<int>(i) + 1);
    r.counts = control_.counts(l);
    r.next_step_size = h;
    settings_.deliver(kept_of(lane.index, std::move(r), settings_.keep_state, settings_.keep_grid));
    release(l);
  }

  // Empties lane l for the next member.
  void release(int l) {
    Lane& lane = lanes_[l];
    lane.member.reset();
    lane.result = Result{};
    lane.next = 0;
    lane.error = nullptr;
  }

  LaneRhs<F> rhs(Lane& lane) {
    return {&lane.member->rhs, std::span<double>(scratch_).first(n_),
            std::span<double>(scratch_).last(n_)};
  }
  // Vector j of the lanes' storage: Y, K1 ... K10, Y1; then the tolerances.
  Block block(std::size_t j) { return Block(store_.data() + j * n_, static_cast<int>(n_)); }
  core::StageVectors<Block> stages() {
    return {block(1), block(2), block(3), block(4),  block(5), block(6),
            block(7), block(8), block(9), block(10), block(11)};
  }
  core::LaneView lane_vector(int l, std::size_t j) {
    return core::LaneView({&store_[j * n_][l], K}, static_cast<int>(n_));
  }
  core::StageVectors<core::LaneView> lane_stages(int l) {
    return {lane_vector(l, 1), lane_vector(l, 2), lane_vector(l, 3), lane_vector(l, 4),
            lane_vector(l, 5), lane_vector(l, 6), lane_vector(l, 7), lane_vector(l, 8),
            lane_vector(l, 9), lane_vector(l, 10), lane_vector(l, 11)};
  }
  Number& rtol_lanes(int i) { return store_[12 * n_ + static_cast<std::size_t>(i) - 1]; }
  Number& atol_lanes(int i) { return store_[13 * n_ + static_cast<std::size_t>(i) - 1]; }

  Build build_;
  const LockstepSettings& settings_;
  std::vector<Lane> lanes_;
  std::size_t n_ = 0;
  std::vector<Number> store_;   // Y, K1 ... K10, Y1, RTOL, ATOL: n numbers each
  std::vector<double> scratch_;  // a lane's state and derivative for its right-hand side
  std::vector<double> lane_states_;       // every lane's state for the lanes' right-hand side
  std::vector<double> lane_derivatives_;  // and its derivative
  int trial_lanes_[K] = {};  // the lanes in this round's trials, then the accepted ones
  F* trial_rhs_[K] = {};     // their right-hand sides; none after one threw
  int trials_ = 0;
  const F* lane_rhs_[K] = {};  // every lane's right-hand side, for a call of all lanes
  bool lanes_failed_ = false;  // that call threw
  std::vector<double> cont_;     // a lane's dense output, for its grid
  DenseLayout layout_;
  Control control_;
  Number xph_ = 0.0;
  core::Sums<Number> sums_;
};

// Keyed on the member's type, not on build's: one lockstep for every build of the same members.
template <int K, class Build>
void solve_in_lockstep(Build& build, const LockstepSettings& settings) {
  using F = decltype(std::invoke_result_t<Build&, std::size_t>::rhs);
  Lockstep<K, F>(std::function<Member<F>(std::size_t)>(std::ref(build)), settings).run();
}

}  // namespace erk8::detail
