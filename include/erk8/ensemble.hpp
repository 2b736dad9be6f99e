// Ensembles: many independent integrations (parameter sweeps, Monte Carlo) solved across threads
// with dynamic scheduling. Each member's result is what solve() returns for it, whatever the
// thread count or the order in which the members ran.
#pragma once

#include "compiler_checks.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "options.hpp"
#include "solve.hpp"
#include "status.hpp"
#include "stepper.hpp"

namespace [[gnu::visibility("default")]] erk8 {

// One member of an ensemble: its right-hand side (with its parameters), interval, initial state
// and options, in numbers T.
template <class F, class T = double>
struct Member {
  F rhs;
  T t0 = 0.0;
  T t1 = 0.0;
  std::vector<T> y0;
  BasicOptions<T> options;
};

// Called with the number of members finished so far and the member count, from one thread at a
// time, with a larger count at each call.
using Progress = std::function<void(std::size_t finished, std::size_t count)>;

struct EnsembleOptions {
  unsigned threads = 0;  // worker threads; 0: all hardware threads
  // Members each thread steps in lockstep: 1 (one at a time), 2, 4 or 8; 0: the library's
  // choice, 4 for members of up to 4 components and one at a time for larger ones. Members with
  // events, an observer or a dense output, those of an empty interval and those of another size
  // than the members in lanes at the time are solved one at a time whatever this says, and so
  // are members whose number type is not double.
  unsigned lanes = 0;
  Progress progress = {};  // optional
  bool keep_state = true;  // keep each member's final state
  bool keep_grid = true;   // keep each member's values on its t_eval grid
};

// What an ensemble keeps of one member's solve (never the dense solution: ask for a t_eval grid
// instead). A member whose construction or solve threw has threw = true, status running, the
// exception's text as message and no counts.
template <class T>
struct BasicMemberResult {
  std::size_t index = 0;
  Status status = Status::running;
  bool threw = false;
  std::string message;
  T t = 0.0;
  std::vector<T> y;  // with keep_state
  Counts counts;
  T next_step_size = 0.0;
  std::optional<T> stiff_at;
  std::vector<T> t_eval;  // with keep_grid
  std::vector<T> y_eval;

  bool success() const { return !threw && succeeded(status); }
};
using MemberResult = BasicMemberResult<double>;

// A member that did not succeed: an unsuccessful status or an exception.
struct Failure {
  std::size_t index = 0;
  bool threw = false;
  Status status = Status::running;
  std::string message;
};

struct EnsembleTotals {
  std::size_t members = 0;
  std::size_t succeeded = 0;
  std::size_t failed = 0;
  Counts counts;  // summed over the members that ran to a status
};

template <class T>
struct BasicEnsembleResult {
  std::vector<BasicMemberResult<T>> members;  // in index order
  EnsembleTotals totals;
  std::vector<Failure> failures;  // in index order
};
using EnsembleResult = BasicEnsembleResult<double>;

namespace detail {

// The result of a member whose construction or solve threw.
template <class Kept = MemberResult>
Kept thrown(std::size_t index, std::string what) {
  Kept m;
  m.index = index;
  m.threw = true;
  m.message = std::move(what);
  return m;
}

// Inside a catch block: the result of member index, whose work threw what is being handled.
template <class Kept = MemberResult>
Kept thrown_now(std::size_t index) {
  try {
    throw;
  } catch (const std::exception& e) {
    return thrown<Kept>(index, e.what());
  } catch (...) {
    return thrown<Kept>(index, "unknown exception");
  }
}

// Runs work, which returns a member's result; an exception of it becomes that member's result.
template <class Work>
std::invoke_result_t<Work&> guarded(std::size_t index, Work&& work) {
  try {
    return work();
  } catch (...) {
    return thrown_now<std::invoke_result_t<Work&>>(index);
  }
}

// What is kept of a member's solve.
template <class T>
BasicMemberResult<T> kept_of(std::size_t index, BasicResult<T> r, bool keep_state,
                             bool keep_grid) {
  BasicMemberResult<T> kept;
  kept.index = index;
  kept.status = r.status;
  kept.message = std::move(r.message);
  kept.t = r.t;
  if (keep_state) kept.y = std::move(r.y);
  kept.counts = r.counts;
  kept.next_step_size = r.next_step_size;
  kept.stiff_at = r.stiff_at;
  if (keep_grid) {
    kept.t_eval = std::move(r.t_eval);
    kept.y_eval = std::move(r.y_eval);
  }
  return kept;
}

// Solves one member and keeps what was asked for.
template <class F, class T>
BasicMemberResult<T> solve_alone(std::size_t index, Member<F, T>& member, bool keep_state,
                                 bool keep_grid) {
  return guarded(index, [&] {
    return kept_of(index,
                   solve<F, T>(std::move(member.rhs), member.t0, member.t1,
                               std::span<const T>(member.y0), member.options),
                   keep_state, keep_grid);
  });
}

// The number type of the members that build makes.
template <class Build>
using MemberNumber =
    std::remove_cvref_t<decltype(std::declval<std::invoke_result_t<Build&, std::size_t>>().t0)>;

// Builds and solves one member; every exception becomes part of the result.
template <class Build>
BasicMemberResult<MemberNumber<Build>> run_member(std::size_t index, Build& build, bool keep_state,
                                                  bool keep_grid) {
  return guarded(index, [&] {
    auto member = build(index);
    return solve_alone(index, member, keep_state, keep_grid);
  });
}

// The index of the next member a thread is to solve; none when every member is handed out.
using NextMember = std::function<std::optional<std::size_t>()>;
// Takes the result of a member as soon as it is finished.
template <class T>
using BasicDeliver = std::function<void(BasicMemberResult<T>&&)>;
using Deliver = BasicDeliver<double>;
// A thread's work: solves the members that next hands out and delivers each result.
template <class T>
using BasicSolveMembers =
    std::function<void(const NextMember& next, const BasicDeliver<T>& deliver)>;
using SolveMembers = BasicSolveMembers<double>;

// Serialised calls of the progress callback with a rising count. An exception of the callback
// ends its calls; rethrow() raises it once the run is over.
class ProgressReporter {
 public:
  ProgressReporter(const Progress& progress, std::size_t count);
  void finished(std::size_t members);
  void rethrow() const;

 private:
  const Progress& progress_;
  std::size_t count_;
  std::size_t finished_ = 0;
  std::exception_ptr error_;
  std::mutex mutex_;
};

// The worker count for a run of count members: threads (0: the hardware's), at most count, at
// least 1.
unsigned worker_count(unsigned threads, std::size_t count);

// Runs work on the calling thread and on workers - 1 more threads, and waits for all of them.
// When a thread cannot be started, the ones that could do the work.
void run_on_threads(unsigned workers, const std::function<void()>& work);

// The totals and failures of members in index order.
template <class T>
BasicEnsembleResult<T> assemble(std::vector<BasicMemberResult<T>> members) {
  BasicEnsembleResult<T> result;
  EnsembleTotals& totals = result.totals;
  totals.members = members.size();
  for (const BasicMemberResult<T>& m : members) {
    if (m.success()) {
      ++totals.succeeded;
    } else {
      ++totals.failed;
      result.failures.push_back({m.index, m.threw, m.status, m.message});
    }
    totals.counts += m.counts;
  }
  result.members = std::move(members);
  return result;
}

template <class T>
BasicEnsembleResult<T> run_ensemble(std::size_t count, const BasicSolveMembers<T>& solve_members,
                                    const EnsembleOptions& options) {
  std::vector<BasicMemberResult<T>> members(count);
  ProgressReporter progress(options.progress, count);
  std::atomic<std::size_t> next{0};
  const NextMember next_member = [&]() -> std::optional<std::size_t> {
    const std::size_t i = next++;
    if (i < count) return i;
    return std::nullopt;
  };
  const BasicDeliver<T> deliver = [&](BasicMemberResult<T>&& m) {
    const std::size_t i = m.index;
    members[i] = std::move(m);
    progress.finished(1);
  };
  run_on_threads(worker_count(options.threads, count),
                 [&] { solve_members(next_member, deliver); });
  progress.rethrow();
  return assemble(std::move(members));
}

// Compiled once in the library for double.
extern template MemberResult kept_of(std::size_t, Result, bool, bool);
extern template EnsembleResult assemble(std::vector<MemberResult>);
extern template EnsembleResult run_ensemble(std::size_t, const SolveMembers&,
                                            const EnsembleOptions&);

// What a thread's lockstep run is given besides build.
struct LockstepSettings {
  bool keep_state;
  bool keep_grid;
  std::size_t largest;  // components of the largest member stepped in lanes
  const NextMember& next;
  const Deliver& deliver;
};

// Solves the members handed out by next, K at a time in lockstep, each bit-identical to its own
// solve; defined in lockstep.hpp.
template <int K, class Build>
void solve_in_lockstep(Build& build, const LockstepSettings& settings);

// The lanes of a run: options.lanes, or the library's choice for 0; invalid_argument for a
// count that is not offered.
unsigned lanes_of(const EnsembleOptions& options);

// The components of the largest member that the library's choice steps in lanes: beyond it the
// core's loops over the components of one member keep the processor busy already, and lanes
// cost more than they hide (bench/ensemble/lockstep.sh, README).
inline constexpr std::size_t LARGEST_IN_LANES = 4;

// The work of a thread for members made by build: in lockstep or one at a time. Lanes hold
// doubles: members in another number type are solved one at a time.
template <class Build>
BasicSolveMembers<MemberNumber<Build>> member_solver(Build& build,
                                                     const EnsembleOptions& options) {
  using T = MemberNumber<Build>;
  const bool keep_state = options.keep_state;
  const bool keep_grid = options.keep_grid;
  const unsigned lanes = lanes_of(options);
  const auto one_at_a_time = [&build, keep_state, keep_grid](const NextMember& next,
                                                             const BasicDeliver<T>& deliver) {
    for (std::optional<std::size_t> i = next(); i; i = next()) {
      deliver(run_member(*i, build, keep_state, keep_grid));
    }
  };
  if constexpr (!std::is_same_v<T, double>) {
    return one_at_a_time;
  } else {
    if (lanes == 1) return one_at_a_time;
    const std::size_t largest = options.lanes == 0 ? LARGEST_IN_LANES : SIZE_MAX;
    return [&build, keep_state, keep_grid, lanes, largest](const NextMember& next,
                                                           const Deliver& deliver) {
      const LockstepSettings settings{keep_state, keep_grid, largest, next, deliver};
      if (lanes == 2) return solve_in_lockstep<2>(build, settings);
      if (lanes == 4) return solve_in_lockstep<4>(build, settings);
      return solve_in_lockstep<8>(build, settings);
    };
  }
}

}  // namespace detail

// Solves members 0 ... count - 1, each built by build(i) -> Member<F>, on options.threads
// threads; each thread takes the next unsolved member when it is done with one. build is called
// from several threads at once and must allow it, as must right-hand sides that share data.
// Exceptions of build or of a member's solve are reported in its result; one of the progress
// callback is rethrown after all members have finished. Each thread steps options.lanes members
// in lockstep (lockstep.hpp), every one bit-identical to its own solve; build(i) is called when
// member i enters a lane, and its right-hand side only ever on its own member's state.
// invalid_argument for a lane count that is not offered.
template <class Build>
BasicEnsembleResult<detail::MemberNumber<Build>> ensemble(std::size_t count, Build build,
                                                          const EnsembleOptions& options = {}) {
  return detail::run_ensemble(count, detail::member_solver(build, options), options);
}

}  // namespace erk8

// The definition of solve_in_lockstep, which needs the declarations above.
#include "lockstep.hpp"
