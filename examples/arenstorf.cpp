// The restricted three-body problem: the Arenstorf orbit of a light body around the earth and
// the moon, integrated over one period with its crossings of the x-axis located as events, their
// symmetry about half the period, and the return to the start.
#include <erk8/erk8.hpp>

#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "orbit.hpp"

int main() {
  const std::vector<double>& start = orbit::START;
  erk8::Options options;
  options.rtol = 1e-12;
  options.atol = 1e-12;
  erk8::Event axis;  // y = 0; the start lies on the axis and does not count
  axis.g = [](double, std::span<const double> u) { return u[1]; };
  options.events = {axis};

  const erk8::Result r = erk8::solve(orbit::ThreeBody{}, 0.0, orbit::PERIOD, start, options);
  if (!r.success()) {
    std::printf("FAILED: %s\n", r.message.c_str());
    return 1;
  }
  const erk8::EventHits& crossings = r.events[0];
  std::printf("Arenstorf orbit, one period T = %.16g: %zu crossings of the x-axis\n",
              orbit::PERIOD, crossings.size());
  std::printf("%22s %22s %22s\n", "t", "x", "dy/dt");
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    const auto u = crossings.y_at(i);
    std::printf("%22.15f %22.15f %22.15f\n", crossings.t[i], u[0], u[3]);
  }
  // The orbit is symmetric about the x-axis: crossing i and crossing n-1-i lie T apart in sum.
  double asymmetry = 0.0;
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    const double sum = crossings.t[i] + crossings.t[crossings.size() - 1 - i];
    asymmetry = std::fmax(asymmetry, std::fabs(sum - orbit::PERIOD));
  }
  std::printf("crossing times symmetric about T/2 to %.2e\n", asymmetry);
  double error = 0.0;
  for (std::size_t i = 0; i < start.size(); ++i) {
    error = std::fmax(error, std::fabs(r.y[i] - start[i]));
  }
  std::printf("return to the start at T: largest error %.2e (%lld steps, %lld evaluations)\n",
              error, static_cast<long long>(r.counts.naccept),
              static_cast<long long>(r.counts.nfev));
  if (error > 1e-6 || asymmetry > 1e-8) {
    std::printf("FAILED: the orbit does not close or is not symmetric\n");
    return 1;
  }
  return 0;
}
