// The threads of an ensemble run: dynamic hand-out of members, progress, totals and failures.
#include <erk8/ensemble.hpp>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace erk8::detail {

// Runs the threads of an ensemble and keeps count of its finished members. worker_count bounds the
// number of threads, run_on_threads runs one work function on the calling thread and its helpers,
// and ProgressReporter adds up their reports under a mutex. An exception from the progress
// callback is held until rethrow, which reads it without the lock and so belongs after the reports
// have ended.
ProgressReporter::ProgressReporter(const Progress& progress, std::size_t count)
    : progress_(progress), count_(count) {}

void ProgressReporter::finished(std::size_t members) {
  std::lock_guard lock(mutex_);
  finished_ += members;
  // The count goes on after a callback has thrown, but the callback is not called again.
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
  // With 8 threads wanted, 3 members give 3 workers, and 0 members still give 1.
  return static_cast<unsigned>(std::clamp<std::size_t>(count, 1, wanted));
}

void run_on_threads(unsigned workers, const std::function<void()>& work) {
  std::vector<std::jthread> helpers;
  try {
    for (unsigned k = 1; k < workers; ++k) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads share the same work.
  }
  // The calling thread is worker 0, so the work gets done even if no helper could start; the
  // helpers join when the vector is destroyed.
  work();
}

unsigned lanes_of(const EnsembleOptions& options) {
  switch (options.lanes) {
    case 0:
      return 4;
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

template MemberResult kept_of(std::size_t, Result, bool, bool);
template EnsembleResult assemble(std::vector<MemberResult>);
template EnsembleResult run_ensemble(std::size_t, const SolveMembers&, const EnsembleOptions&);

}  // namespace erk8::detail
