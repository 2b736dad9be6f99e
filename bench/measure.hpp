// Measurements of the benchmark: timing of repeated solves, the achieved error against a stored
// reference, the cost at equal error, the growth of cost, and the resident memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Median seconds per call of each of `runs` over `rounds` measurements; each measurement times a
// batch of calls that lasts at least `min_batch_seconds` (one call when that is 0). Every round
// times each run once in turn, so that a change of the machine's load falls on all alike.
std::vector<double> median_seconds(const std::vector<std::function<void()>>& runs, int rounds,
                                   double min_batch_seconds);

// The final state stored in a reference file (lines "index<TAB>value" after a header). Throws
// std::runtime_error naming the file and the fault when it cannot be read or has not
// `components` values.
std::vector<double> read_reference(const std::string& path, std::size_t components);

// max_i |y_i - reference_i| / max_i |reference_i|
double relative_error(const std::vector<double>& y, const std::vector<double>& reference);

// A point of a solver's work-precision line.
struct WorkPoint {
  double error = 0.0;
  double cost = 0.0;
};

// The cost at the achieved error `level`, interpolated linearly in log-log between the first
// two neighbouring points (in the order given, loosest tolerance first) whose errors enclose
// the level; empty when no such pair exists.
std::optional<double> cost_at_error(const std::vector<WorkPoint>& line, double level);

// The least-squares slope of log y against log x: 1 for cost that grows linearly.
double loglog_slope(const std::vector<double>& x, const std::vector<double>& y);

// Maximum resident set size of this process so far, in KiB.
long max_rss_kib();

}  // namespace bench
