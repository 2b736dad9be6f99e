// The threads of an ensemble run: dynamic hand-out of members, progress, totals and failures.
#include <erk8/ensemble.hpp>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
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
    totals.counts += m.counts;
  }
  result.members = std::move(members);
  return result;
}

MemberResult kept_of(std::size_t index, Result r, bool keep_state, bool keep_grid) {
  MemberResult kept;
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

unsigned lanes_of(const EnsembleOptions& options) {
  switch (options.lanes) {
    case 0:
      return 8;
    case 1:
    case 2:
    case 4:
    case 8:
      return options.lanes;
    default:
      throw std::invalid_argument("erk8::ensemble: lanes = " + std::to_string(options.lanes) +
                                  ": must be 0 (the library's choice), 1, 2, 4 or 8");
  }
}

EnsembleResult run_ensemble(std::size_t count, const SolveMembers& solve_members,
                            const EnsembleOptions& options) {
  std::vector<MemberResult> members(count);
  ProgressReporter progress(options.progress, count);
  std::atomic<std::size_t> next{0};
  const NextMember next_member = [&]() -> std::optional<std::size_t> {
    const std::size_t i = next++;
    if (i < count) return i;
    return std::nullopt;
  };
  const Deliver deliver = [&](MemberResult&& m) {
    const std::size_t i = m.index;
    members[i] = std::move(m);
    progress.finished(1);
  };
  run_on_threads(worker_count(options.threads, count),
                 [&] { solve_members(next_member, deliver); });
  progress.rethrow();
  return assemble(std::move(members));
}

}  // namespace erk8::detail
