// Prints the bits of three modern-face runs (the final state in hexadecimal floating point, the
// counts, grid and dense values): built once with the library's flags and once by a consumer
// with its own, the outputs must be equal, since the core is compiled in the consumer.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <erk8/erk8.hpp>

namespace {

void print(const char* name, const erk8::Result& r) {
  std::printf("%s: %s nfev=%" PRId64 " naccept=%" PRId64 " nreject=%" PRId64 " t=%a h=%a\n", name,
              std::string(erk8::to_string(r.status)).c_str(), r.counts.nfev, r.counts.naccept,
              r.counts.nreject, r.t, r.next_step_size);
  for (double v : r.y) std::printf("  y %a\n", v);
  for (double v : r.y_eval) std::printf("  grid %a\n", v);
  if (r.solution) {
    std::printf("  dense %a\n", (*r.solution)(0.5 * (r.t + r.solution->t_first()), 0));
  }
}

}  // namespace

int main() {
  erk8::Options o;
  o.rtol = 1e-9;
  o.atol = 1e-9;
  o.t_eval = {0.5, 1.0, 1.5};
  o.dense_output = true;
  const auto oscillator = [](double, std::span<const double> y, std::span<double> f) {
    f[0] = y[1];
    f[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / 1.0e-3;
  };
  print("oscillator", erk8::solve(oscillator, 0.0, 2.0, std::vector<double>{2.0, 0.0}, o));

  const auto lorenz = [](double, std::span<const double> y, std::span<double> f) {
    f[0] = 10.0 * (y[1] - y[0]);
    f[1] = y[0] * (28.0 - y[2]) - y[1];
    f[2] = y[0] * y[1] - 8.0 / 3.0 * y[2];
  };
  o.t_eval = {5.0, 10.0};
  print("lorenz", erk8::solve(lorenz, 0.0, 20.0, std::vector<double>{1.0, 1.0, 1.0}, o));

  const auto pendulum = [](double t, std::span<const double> y, std::span<double> f) {
    f[0] = y[1];
    f[1] = -std::sin(y[0]) + 0.3 * std::cos(1.1 * t) - 0.05 * y[1];
  };
  o.rtol = 1e-12;
  o.atol = 1e-12;
  o.t_eval = {};
  print("pendulum", erk8::solve(pendulum, 0.0, 30.0, std::vector<double>{1.0, 0.0}, o));
  return 0;
}
