// The guide's tolerances and results: one tolerance per component, the status and counts of a
// run, and the message of refused input, which lists every problem at once.
#include <erk8/erk8.hpp>

#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

int main() {
  // y = (position, velocity) of an undamped oscillator of angular frequency 2.
  const auto spring = [](double, std::span<const double> y, std::span<double> dydt) {
    dydt[0] = y[1];
    dydt[1] = -4.0 * y[0];
  };
  // [tolerances]
  erk8::Options options;
  options.rtol = 1e-10;          // one relative tolerance for every component
  options.atol = {1e-12, 1e-9};  // and an absolute tolerance per component
  const erk8::Result result = erk8::solve(spring, 0.0, 10.0, std::vector<double>{1.0, 0.0}, options);
  if (!result.success()) std::printf("FAILED: %s\n", result.message.c_str());
  std::printf("%s at t = %g: y = %.10f (exact %.10f)\n", std::string(to_string(result.status)).c_str(),
              result.t, result.y[0], std::cos(20.0));
  std::printf("%lld evaluations, %lld steps: %lld accepted, %lld rejected\n",
              static_cast<long long>(result.counts.nfev),
              static_cast<long long>(result.counts.nstep),
              static_cast<long long>(result.counts.naccept),
              static_cast<long long>(result.counts.nreject));
  // [tolerances]

  // [invalid]
  erk8::Options wrong;
  wrong.rtol = -1.0;
  wrong.max_steps = 0;
  try {
    erk8::solve(spring, 0.0, 10.0, std::vector<double>{1.0, 0.0}, wrong);
  } catch (const erk8::invalid_input& e) {
    std::printf("refused:\n%s\n", e.what());
  }
  // [invalid]
}
