// The Lorenz system over a sweep of the parameter rho, integrated in parallel threads, one
// solve per parameter, and again one after another: every result, with its count of lobe
// switches (sign changes of x, located as events), equals the serial one bit for bit.
#include <erk8/erk8.hpp>

#include <cstdio>
#include <span>
#include <thread>
#include <vector>

namespace {

constexpr double SIGMA = 10.0;
constexpr double BETA = 8.0 / 3.0;
constexpr int CASES = 16;
constexpr int THREADS = 4;

double rho_of(int k) { return 10.0 + 2.0 * k; }

erk8::Result integrate(double rho) {
  const auto lorenz = [rho](double, std::span<const double> u, std::span<double> f) {
    f[0] = SIGMA * (u[1] - u[0]);
    f[1] = u[0] * (rho - u[2]) - u[1];
    f[2] = u[0] * u[1] - BETA * u[2];
  };
  erk8::Options options;
  options.rtol = 1e-10;
  options.atol = 1e-10;
  erk8::Event lobe;  // x changes sign: the trajectory moves to the other wing
  lobe.g = [](double, std::span<const double> u) { return u[0]; };
  options.events = {lobe};
  const std::vector<double> start{1.0, 1.0, 1.0};
  return erk8::solve(lorenz, 0.0, 20.0, start, options);
}

bool same(const erk8::Result& a, const erk8::Result& b) {
  return a.status == b.status && a.y == b.y && a.counts.nfev == b.counts.nfev &&
         a.events[0].t == b.events[0].t && a.events[0].y == b.events[0].y;
}

}  // namespace

int main() {
  std::vector<erk8::Result> serial;
  for (int k = 0; k < CASES; ++k) serial.push_back(integrate(rho_of(k)));

  // Thread j takes the cases j, j + THREADS, ...; each writes only its own results.
  std::vector<erk8::Result> parallel(CASES);
  std::vector<std::thread> threads;
  for (int j = 0; j < THREADS; ++j) {
    threads.emplace_back([j, &parallel] {
      for (int k = j; k < CASES; k += THREADS) parallel[k] = integrate(rho_of(k));
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::printf("%6s %14s %14s %14s %8s %8s\n", "rho", "x(20)", "y(20)", "z(20)", "switches",
              "steps");
  int equal = 0;
  for (int k = 0; k < CASES; ++k) {
    const erk8::Result& r = parallel[k];
    std::printf("%6.1f %14.8f %14.8f %14.8f %8zu %8lld\n", rho_of(k), r.y[0], r.y[1], r.y[2],
                r.events[0].size(), static_cast<long long>(r.counts.naccept));
    if (same(r, serial[k])) equal = equal + 1;
  }
  std::printf("%d of %d integrations in %d threads equal the serial ones bit for bit\n", equal,
              CASES, THREADS);
  if (equal != CASES) {
    std::printf("FAILED: the parallel results differ\n");
    return 1;
  }
  return 0;
}
