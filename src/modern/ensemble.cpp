// The threads of an ensemble run: dynamic hand-out of members, progress, totals and failures.
#include <erk8/ensemble.hpp>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace erk8::detail {

ProgressReporter::ProgressReporter(const Progress& progress, std::size_t count)
    : progress_(progress), count_(count) {}

void ProgressReporter::finished(std::size_t members) {
  std::lock_guard lock(mutex_);
  finished_ += members;
  if (!progress_ || error_) return;
  try {
    progress_(finished_, count_);
  } catch (...) {
    error_ = std::current_exception();
  }
}

void ProgressReporter::rethrow() const {
  if (error_) std::rethrow_exception(error_);
}

unsigned worker_count(unsigned threads, std::size_t count) {
  const unsigned wanted = threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::size_t>(count, 1, wanted));
}

void run_on_threads(unsigned workers, const std::function<void()>& work) {
  std::vector<std::jthread> helpers;
  try {
    for (unsigned k = 1; k < workers; ++k) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads share the same work.
  }
  work();
}

EnsembleResult assemble(std::vector<MemberResult> members) {
  EnsembleResult result;
  EnsembleTotals& totals = result.totals;
  totals.members = members.size();
  for (const MemberResult& m : members) {
    if (m.success()) {
      ++totals.succeeded;
    } else {
      ++totals.failed;
      result.failures.push_back({m.index, m.threw, m.status, m.message});
    }
    totals.counts.nfev += m.counts.nfev;
    totals.counts.nstep += m.counts.nstep;
    totals.counts.naccept += m.counts.naccept;
    totals.counts.nreject += m.counts.nreject;
  }
  result.members = std::move(members);
  return result;
}

EnsembleResult run_ensemble(std::size_t count, const SolveMember& solve_member,
                            const EnsembleOptions& options) {
  std::vector<MemberResult> members(count);
  ProgressReporter progress(options.progress, count);
  std::atomic<std::size_t> next{0};
  run_on_threads(worker_count(options.threads, count), [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      members[i] = solve_member(i);
      progress.finished(1);
    }
  });
  progress.rethrow();
  return assemble(std::move(members));
}

}  // namespace erk8::detail
