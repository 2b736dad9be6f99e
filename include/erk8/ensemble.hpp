// Ensembles: many independent integrations (parameter sweeps, Monte Carlo) solved across threads
// with dynamic scheduling. Each member's result is what solve() returns for it, whatever the
// thread count or the order in which the members ran.
#pragma once

#include "compiler_checks.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "options.hpp"
#include "solve.hpp"
#include "status.hpp"
#include "stepper.hpp"

namespace [[gnu::visibility("default")]] erk8 {

// One member of an ensemble: its right-hand side (with its parameters), interval, initial state
// and options.
template <class F>
struct Member {
  F rhs;
  double t0 = 0.0;
  double t1 = 0.0;
  std::vector<double> y0;
  Options options;
};

// Called with the number of members finished so far and the member count, from one thread at a
// time, with a larger count at each call.
using Progress = std::function<void(std::size_t finished, std::size_t count)>;

struct EnsembleOptions {
  unsigned threads = 0;  // worker threads; 0: all hardware threads
  Progress progress = {};  // optional
  bool keep_state = true;  // keep each member's final state
  bool keep_grid = true;   // keep each member's values on its t_eval grid
};

// What an ensemble keeps of one member's solve (never the dense solution: ask for a t_eval grid
// instead). A member whose construction or solve threw has threw = true, status running, the
// exception's text as message and no counts.
struct MemberResult {
  std::size_t index = 0;
  Status status = Status::running;
  bool threw = false;
  std::string message;
  double t = 0.0;
  std::vector<double> y;  // with keep_state
  Counts counts;
  double h = 0.0;
  std::optional<double> stiff_at;
  std::vector<double> t_eval;  // with keep_grid
  std::vector<double> y_eval;

  bool success() const { return !threw && succeeded(status); }
};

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

struct EnsembleResult {
  std::vector<MemberResult> members;  // in index order
  EnsembleTotals totals;
  std::vector<Failure> failures;  // in index order
};

namespace detail {

// The result of a member whose construction or solve threw.
inline MemberResult thrown(std::size_t index, std::string what) {
  MemberResult m;
  m.index = index;
  m.threw = true;
  m.message = std::move(what);
  return m;
}

// Solves one member and keeps what was asked for; every exception becomes part of the result.
template <class Build>
MemberResult run_member(std::size_t index, Build& build, bool keep_state, bool keep_grid) {
  MemberResult kept;
  kept.index = index;
  try {
    auto member = build(index);
    Result r = solve(std::move(member.rhs), member.t0, member.t1,
                     std::span<const double>(member.y0), member.options);
    kept.status = r.status;
    kept.message = std::move(r.message);
    kept.t = r.t;
    if (keep_state) kept.y = std::move(r.y);
    kept.counts = {r.nfev, r.nstep, r.naccept, r.nreject};
    kept.h = r.h;
    kept.stiff_at = r.stiff_at;
    if (keep_grid) {
      kept.t_eval = std::move(r.t_eval);
      kept.y_eval = std::move(r.y_eval);
    }
  } catch (const std::exception& e) {
    return thrown(index, e.what());
  } catch (...) {
    return thrown(index, "unknown exception");
  }
  return kept;
}

using SolveMember = std::function<MemberResult(std::size_t index)>;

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
EnsembleResult assemble(std::vector<MemberResult> members);

EnsembleResult run_ensemble(std::size_t count, const SolveMember& solve_member,
                            const EnsembleOptions& options);

}  // namespace detail

// Solves members 0 ... count - 1, each built by build(i) -> Member<F>, on options.threads
// threads; each thread takes the next unsolved member when it is done with one. build is called
// from several threads at once and must allow it, as must right-hand sides that share data. Exceptions of
// build or of a member's solve are reported in its result; one of the progress callback is
// rethrown after all members have finished.
template <class Build>
EnsembleResult ensemble(std::size_t count, Build build, const EnsembleOptions& options = {}) {
  const detail::SolveMember solve_member = [&](std::size_t index) {
    return detail::run_member(index, build, options.keep_state, options.keep_grid);
  };
  return detail::run_ensemble(count, solve_member, options);
}

}  // namespace erk8
