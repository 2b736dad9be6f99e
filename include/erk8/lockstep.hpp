// Members of an ensemble stepped K at a time in lockstep on one thread. Every trial step of the
// K lanes runs through the core's step with the lanes as its number (core/lanes.hpp), compiled
// once in the library (lanes_step.hpp), so the stage sums and the error norm of the members
// interleave and hide each other's latency; each member keeps its own integration loop (step
// size, rejections, controller, stiffness monitor, end), which decides per lane. A lane whose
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

  using Loop = core::Integrator<LaneRhs<F>, core::LaneView, core::Plain<const double>,
                                core::Commit::Copy>;

  // A lane and the member in it.
  struct Lane {
    std::size_t index = 0;
    std::optional<M> member;
    std::optional<ToleranceValues<double>> tolerances;  // that the loop reads
    StepRecord rec;
    std::optional<Loop> loop;
    Result result;          // the grid so far
    std::size_t next = 0;   // the next grid point
    Orientation<double> along{0.0, 1.0};
    std::exception_ptr error;  // of the right-hand side in the lanes' step
  };

  // The lanes' right-hand side for the library's step (lanes_step.hpp): all lanes at once when F
  // offers that, else lane by lane.
  LanesCall<K> lanes_call() {
    if constexpr (LaneRightHandSide<F, K>) {
      return {static_cast<int>(n_), this, &all_lanes};
    } else {
      return {static_cast<int>(n_), this, &each_lane};
    }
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

  // Each listed lane's right-hand side on its own state; an exception ends only the lane's
  // member. With every lane listed and a few components, the components' count is a constant
  // and the lanes' calls are inlined side by side on states in registers, where the compiler
  // takes their operations on several lanes at once (a division of two lanes in one
  // instruction, four with AVX2 at 4 lanes, where it ran 6 to 17 % faster; at 8 it did not);
  // otherwise the listed lanes are called one after another.
  static void each_lane(void* self, const Number& t, const Number* y, Number* dydt) {
    Lockstep& s = *static_cast<Lockstep*>(self);
    const auto side_by_side = [&](auto size) {
      constexpr int N = decltype(size)::value;
#if defined(__x86_64__)
      if constexpr (K == 4) {
        if (s.avx2_) return s.every_lane_avx2<N>(t, y, dydt);
      }
#endif
      s.every_lane<N>(t, y, dydt);
    };
    if (!s.every_lane_listed() || !with_size(s.n_, side_by_side)) s.listed_lanes(t, y, dydt);
  }

  // Calls call with the component count n as a constant (std::integral_constant) when n is at
  // most UNROLLED; false otherwise.
  template <class Call>
  static bool with_size(std::size_t n, const Call& call) {
    switch (n) {
      case 1: return call(std::integral_constant<int, 1>{}), true;
      case 2: return call(std::integral_constant<int, 2>{}), true;
      case 3: return call(std::integral_constant<int, 3>{}), true;
      case 4: return call(std::integral_constant<int, 4>{}), true;
      default: return false;
    }
  }

  // The components of the largest member whose lanes' calls are inlined side by side; the
  // states have room for as many in every instantiation, so that a right-hand side that reads
  // more components than another instantiation's N stays within its array.
  static constexpr int UNROLLED = 4;

  bool every_lane_listed() const {
    if (trials_ != K) return false;
    for (int a = 0; a < K; ++a) {
      if (!trial_rhs_[a]) return false;
    }
    return true;
  }

  // Lane a's right-hand side, listed a-th, at t on in into out (N components).
  void call_lane(int a, double t, const double* in, double* out, std::size_t n) {
    try {
      (*trial_rhs_[a])(t, std::span<const double>(in, n), std::span<double>(out, n));
    } catch (...) {
      lanes_[static_cast<std::size_t>(trial_lanes_[a])].error = std::current_exception();
      trial_rhs_[a] = nullptr;
    }
  }

  template <int N>
  [[gnu::flatten]] void every_lane(const Number& t, const Number* y, Number* dydt) {
    every_lane<N>(t, y, dydt, std::make_integer_sequence<int, K>{},
                  std::make_integer_sequence<int, N>{});
  }
#if defined(__x86_64__)
  template <int N>
  [[gnu::flatten, gnu::target("avx2")]] void every_lane_avx2(const Number& t, const Number* y,
                                                             Number* dydt) {
    every_lane<N>(t, y, dydt, std::make_integer_sequence<int, K>{},
                  std::make_integer_sequence<int, N>{});
  }
#endif
  // Straight-line code, without loops, so that the compiler's vectoriser of blocks sees the
  // lanes' operations side by side.
  template <int N, int... L, int... I>
  [[gnu::always_inline]] void every_lane(const Number& t, const Number* y, Number* dydt,
                                         std::integer_sequence<int, L...>,
                                         std::integer_sequence<int, I...>) {
    double in[K][UNROLLED];
    double out[K][UNROLLED];
    (lane_state<N>(y, L, in[L], out[L], std::make_integer_sequence<int, UNROLLED>{}), ...);
    (call_lane(L, t[L], in[L], out[L], N), ...);
    ((dydt[I] = component<I>(out, std::integer_sequence<int, L...>{})), ...);
  }

  // Lane l's state of N components into in and a derivative of zeros into out, both filled up
  // to UNROLLED.
  template <int N, int... I>
  [[gnu::always_inline]] static void lane_state(const Number* y, int l, double* in, double* out,
                                                std::integer_sequence<int, I...>) {
    ((in[I] = I < N ? y[I < N ? I : 0][l] : 0.0, out[I] = 0.0), ...);
  }

  // Component i of every lane's derivative.
  template <int I, int... L>
  [[gnu::always_inline]] static Number component(const double (&out)[K][UNROLLED],
                                                 std::integer_sequence<int, L...>) {
    return typename Number::Vector{out[L][I]...};
  }

  void listed_lanes(const Number& t, const Number* y, Number* dydt) {
    const std::size_t n = n_;
    double* const in = lane_states_.data();
    double* const out = lane_derivatives_.data();
    for (int a = 0; a < trials_; ++a) {
      if (!trial_rhs_[a]) continue;
      const int l = trial_lanes_[a];
      const std::size_t first = static_cast<std::size_t>(l) * n;
      for (std::size_t i = 0; i < n; ++i) in[first + i] = y[i][l];
      call_lane(a, t[l], in + first, out + first, n);
      for (std::size_t i = 0; i < n; ++i) dydt[i][l] = out[first + i];
    }
  }

 public:
  Lockstep(Build build, const LockstepSettings& settings)
      : build_(std::move(build)), settings_(settings), lanes_(K) {}

  // Rounds of one trial step for every lane with a member, until no member is left.
  void run() {
    for (;;) {
      trials_ = 0;
      for (int l = 0; l < K; ++l) {
        if (ready(l)) list(l);
      }
      if (trials_ == 0) return;
      if constexpr (LaneRightHandSide<F, K>) point_lane_rhs();
      trial_step();
      if (lanes_failed_) {
        solve_listed_alone();
        continue;
      }
      judge_lanes();
      // The derivative at the new solution of every accepted trial.
      evaluate_lanes<K>(lanes_call(), xph_, block(5).data(), block(4).data());
      if (lanes_failed_) {
        solve_listed_alone();
        continue;
      }
      for (int a = 0; a < trials_; ++a) conclude(trial_lanes_[a]);
    }
  }

 private:
  void list(int l) {
    trial_lanes_[trials_] = l;
    trial_rhs_[trials_] = &lanes_[l].member->rhs;
    ++trials_;
  }

  // Every lane's right-hand side for a call of all lanes: an empty lane gets a listed one's.
  void point_lane_rhs() {
    for (int l = 0; l < K; ++l) {
      lane_rhs_[l] = lanes_[l].loop ? &lanes_[l].member->rhs : trial_rhs_[0];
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

  // Makes lane l ready for the lanes' step: its member's next trial, or the next member's first.
  // False when the lane stays empty: no member is left.
  bool ready(int l) {
    Lane& lane = lanes_[l];
    for (;;) {
      if (!lane.loop && !take(l)) return false;
      if (const std::optional<core::Advance> end = lane.loop->begin_trial()) {
        end_member(l, *end == core::Advance::step_limit ? Status::step_limit
                  : lane.loop->nonfinite_trial()    ? Status::nonfinite
                                                    : Status::step_too_small);
        continue;
      }
      x_[l] = lane.loop->x();
      h_[l] = lane.loop->h();
      return true;
    }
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
      } else if (!core::all_finite(static_cast<int>(n_), lanes_[l].loop->derivative())) {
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
      if (lane.loop) return false;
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

  // Starts member index in lane l with its stepper's set-up; an exception leaves the lane empty.
  void start(int l, std::size_t index, M member) {
    Lane& lane = lanes_[l];
    lane.index = index;
    const M& m = lane.member.emplace(std::move(member));
    const Options& o = m.options;
    const int n = static_cast<int>(n_);
    for (int i = 1; i <= n; ++i) lane_vector(l, 0)(i) = m.y0[i - 1];
    const ToleranceValues<double>& tolerances = lane.tolerances.emplace(o, n_);
    lane.loop.emplace(loop_of<Loop>(n, rhs(lane), m.t0, m.t1, lane_vector(l, 0), lane_stages(l),
                                    tolerances, o, lane.rec));
    lane.along = Orientation<double>(m.t0, m.t1);
    fill_grid_at(m.t0, m.y0, o.t_eval, lane.next, lane.result);
    try {
      lane.loop->start();
    } catch (...) {
      release(l);
      throw;
    }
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
    step_lanes<K>({lanes_call(), &x_, block(0), &h_, stages(),
                   core::LaneTolerances<K>(&rtol_lanes(1), &atol_lanes(1)), &xph_, &sums_});
  }

  // The verdicts on the lanes' trials: the list keeps the accepted ones. A rejected trial
  // waits for the next round; an exception ends the member.
  void judge_lanes() {
    int accepted = 0;
    for (int a = 0; a < trials_; ++a) {
      const int l = trial_lanes_[a];
      Lane& lane = lanes_[l];
      if (lane.error) {
        end_thrown(l);
      } else if (lane.loop->judge(xph_[l], core::ErrorSums{sums_.SUM5[l], sums_.SUM3[l]})) {
        trial_lanes_[accepted] = l;
        trial_rhs_[accepted] = trial_rhs_[a];
        ++accepted;
      }
    }
    trials_ = accepted;
  }

  // Lane l after its accepted trial and the derivative at its end: taken as the member's
  // stepper and solve take it. An exception ends the member.
  void conclude(int l) {
    Lane& lane = lanes_[l];
    if (lane.error) return end_thrown(l);
    try {
      lane.loop->accept();
      accepted(l);
    } catch (...) {
      lane.error = std::current_exception();
      end_thrown(l);
    }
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

  // An accepted step of lane l's member: its stepper's stiffness stop, commit, end of the run and
  // failed check of the derivative, and solve's grid points.
  void accepted(int l) {
    Lane& lane = lanes_[l];
    Loop& loop = *lane.loop;
    const Options& o = lane.member->options;
    if (loop.stiff()) {
      if (!lane.result.stiff_at) lane.result.stiff_at = loop.x();
      if (o.stop_when_stiff) return end_member(l, Status::stiff);
    }
    const std::span<const double> grid = o.t_eval;
    const bool covers =
        lane.next < grid.size() &&
        lane.along.beyond(grid[lane.next], loop.accepted_end()) <= 0.0;
    if (covers) {
      loop.prepare_dense(core::Plain<double>(cont_.data(), static_cast<int>(cont_.size())),
                         core::Plain<const int>(layout_.components_one_based().data(),
                                                static_cast<int>(n_)),
                         static_cast<int>(n_));
    }
    loop.commit();
    if (covers) {
      PreparedDense prepared{
          DenseStep(lane.rec.XBEG, lane.rec.HLAST, cont_, layout_).ending_at(loop.x()),
          std::span<const double>(scratch_).first(n_)};
      fill_grid(prepared, grid, lane.next, lane.along, loop.x(), true, lane.result);
    }
    if (!core::all_finite(static_cast<int>(n_), loop.derivative())) {
      return end_member(l, Status::nonfinite);
    }
    if (loop.close_step()) end_member(l, Status::success);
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
    const Loop& loop = *lane.loop;
    Result r = std::move(lane.result);
    r.status = status;
    r.message = status_message(status, loop.x(), loop.h(), lane.member->options.max_steps,
                               r.stiff_at, loop.nonfinite_trial());
    r.t = loop.x();
    r.y.resize(n_);
    for (std::size_t i = 0; i < n_; ++i) r.y[i] = loop.y()(static_cast<int>(i) + 1);
    r.counts = loop.counts();
    r.next_step_size = loop.h();
    settings_.deliver(kept_of(lane.index, std::move(r), settings_.keep_state, settings_.keep_grid));
    release(l);
  }

  // Empties lane l for the next member.
  void release(int l) {
    Lane& lane = lanes_[l];
    lane.loop.reset();
    lane.tolerances.reset();
    lane.member.reset();
    lane.result = Result{};
    lane.next = 0;
    lane.error = nullptr;
    x_[l] = 0.0;
    h_[l] = 0.0;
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
  std::vector<double> lane_states_;       // the listed lanes' states for their right-hand sides
  std::vector<double> lane_derivatives_;  // and its derivative
  int trial_lanes_[K] = {};  // the lanes in this round's trials, then the accepted ones
  F* trial_rhs_[K] = {};     // their right-hand sides; none after one threw
  int trials_ = 0;
  const F* lane_rhs_[K] = {};  // every lane's right-hand side, for a call of all lanes
  bool lanes_failed_ = false;  // that call threw
  const bool avx2_ = has_avx2();  // the processor has AVX2
  std::vector<double> cont_;     // a lane's dense output, for its grid
  DenseLayout layout_;
  Number x_ = 0.0;
  Number h_ = 0.0;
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
