// Timing, error, interpolation and resident memory for the benchmark.
#include "measure.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

// Takes its argument by value, so the sort leaves the caller's measurements in order. Needs at
// least one value; an even count averages the middle two, so 1, 2, 3, 10 give 2.5.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

}  // namespace

// The medians come back in the order of runs, one per run, which lets the caller match them to its
// samples by position.
std::vector<double> median_seconds(const std::vector<std::function<void()>>& runs, int rounds,
                                   double min_batch_seconds) {
  using Clock = std::chrono::steady_clock;
  const auto seconds_per_call = [](const std::function<void()>& run, long calls) {
    const auto start = Clock::now();
    for (long i = 0; i < calls; ++i) run();
    return std::chrono::duration<double>(Clock::now() - start).count() / double(calls);
  };
  // Each run's batch doubles until it lasts long enough for the clock and the machine's noise;
  // that batch is its first measurement.
  std::vector<long> calls(runs.size(), 1);
  std::vector<std::vector<double>> per_call(runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k) {
    double first = seconds_per_call(runs[k], calls[k]);
    // A call of 3 ms against a minimum of 0.04 s grows the batch 1, 2, 4, 8, 16, where 48 ms
    // suffices. A minimum of zero keeps a single call.
    while (first * double(calls[k]) < min_batch_seconds) {
      calls[k] *= 2;
      first = seconds_per_call(runs[k], calls[k]);
    }
    per_call[k].push_back(first);
  }
  // Starts at 1 because the sizing batch already counts as round 0.
  for (int r = 1; r < rounds; ++r) {
    for (std::size_t k = 0; k < runs.size(); ++k) {
      per_call[k].push_back(seconds_per_call(runs[k], calls[k]));
    }
  }
  std::vector<double> medians;
  for (const auto& values : per_call) medians.push_back(median(values));
  return medians;
}

std::vector<double> read_reference(const std::string& path, std::size_t components) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open the reference solution " + path);
  std::vector<double> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("index", 0) == 0) continue;
    std::istringstream fields(line);
    std::size_t index = 0;
    std::string text;
    // The index must equal the number of values read so far, so a gap, a duplicate or a reordered
    // row is refused.
    if (!(fields >> index >> text) || index != values.size()) {
      throw std::runtime_error(path + ": malformed line '" + line + "'");
    }
    char* end = nullptr;
    values.push_back(std::strtod(text.c_str(), &end));
    // Trailing characters leave end short of the terminator; strtod also accepts "inf" and "nan",
    // hence the second test.
    if (*end != '\0' || !std::isfinite(values.back())) {
      throw std::runtime_error(path + ": not a finite number '" + text + "'");
    }
  }
  if (values.size() != components) {
    throw std::runtime_error(path + ": " + std::to_string(values.size()) + " values, expected " +
                             std::to_string(components));
  }
  return values;
}

// Largest absolute difference over the largest reference magnitude, not a ratio per component, so
// components near zero do not dominate. y must be at least as long as reference.
double relative_error(const std::vector<double>& y, const std::vector<double>& reference) {
  double diff = 0.0;
  double size = 0.0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const double d = std::fabs(y[i] - reference[i]);
    // std::max(diff, NaN) would keep diff, so NaN has to leave here.
    if (std::isnan(d)) return d;  // a broken solve is never hidden
    diff = std::max(diff, d);
    size = std::max(size, std::fabs(reference[i]));
  }
  return diff / size;
}

// Uses the first neighbouring pair that brackets level and does not extrapolate; a NaN error fails
// the comparisons and its pairs are skipped.
std::optional<double> cost_at_error(const std::vector<WorkPoint>& line, double level) {
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const WorkPoint& a = line[i];
    const WorkPoint& b = line[i + 1];
    if (!(a.error >= level && level >= b.error && b.error > 0.0)) continue;
    // Equal errors would make the fraction below 0/0.
    if (a.error == b.error) return a.cost;
    // Linear in log-log: from error 1e-6 at cost 100 to 1e-8 at cost 400, level 1e-7 gives s = 0.5
    // and cost 200.
    const double s = std::log(level / a.error) / std::log(b.error / a.error);
    return std::exp(std::log(a.cost) + s * (std::log(b.cost) - std::log(a.cost)));
  }
  return std::nullopt;
}

// Least-squares slope of log y on log x, so y = c x^p gives p. Needs positive values and two
// distinct x, or the denominator is zero.
double loglog_slope(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = double(x.size());
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double lx = std::log(x[i]);
    const double ly = std::log(y[i]);
    sx += lx;
    sy += ly;
    sxx += lx * lx;
    sxy += lx * ly;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

long max_rss_kib() {
  rusage usage{};
  // ru_maxrss is a high-water mark that does not fall when memory is freed.
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace bench
