// Cost of the checks of an integration's input per component of the state: erk8::validate on
// 10^7 components, with one tolerance for all and with one per component, fastest of seven runs.
#include <erk8/erk8.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double fastest_ns_per_component(const std::vector<double>& y0, const erk8::Options& options) {
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    const auto start = Clock::now();
    erk8::validate(0.0, 1.0, y0, options);
    const std::chrono::duration<double, std::nano> took = Clock::now() - start;
    best = std::min(best, took.count() / static_cast<double>(y0.size()));
  }
  return best;
}

}  // namespace

int main() {
  const std::size_t n = 10'000'000;
  const std::vector<double> y0(n, 1.0);
  erk8::Options scalar;
  erk8::Options per_component;
  per_component.rtol = std::vector<double>(n, 1e-6);
  per_component.atol = std::vector<double>(n, 1e-6);
  std::printf("validate, %zu components: %.2f ns per component with scalar tolerances, "
              "%.2f ns with one tolerance per component\n",
              n, fastest_ns_per_component(y0, scalar), fastest_ns_per_component(y0, per_component));
}
