// The C++ face's side of bench/python_compiled.py: one timed run of the same work the Python
// module does through a compiled right-hand side, printed as "seconds nfev checksum".
//   python_reference oscillator REPEATS        the relaxation oscillator, REPEATS solves
//   python_reference chain PARTICLES REPEATS   the spring chain of bench/problems.hpp
//   python_reference ensemble MEMBERS THREADS  the Arenstorf sweep of examples/orbit.hpp
//   python_reference y0s MEMBERS FILE          writes that sweep's initial states (doubles)
#include <erk8/ensemble.hpp>
#include <erk8/erk8.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../examples/orbit.hpp"
#include "problems.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The settings both sides use: tolerance 1e-9, one output point at the end.
erk8::Options settings(double t1) {
  erk8::Options options;
  options.rtol = 1e-9;
  options.atol = 1e-9;
  options.t_eval = {t1};
  return options;
}

// A sum of the states at the output point that both sides compute the same way, to show the
// same results.
double checksum(const erk8::Result& r) {
  double sum = 0.0;
  for (double v : r.y_eval) sum += v;
  return sum;
}

template <class F>
int time_solves(F rhs, double t1, const std::vector<double>& y0, long repeats) {
  const erk8::Options options = settings(t1);
  std::int64_t nfev = 0;
  double sum = 0.0;
  const auto start = Clock::now();
  for (long k = 0; k < repeats; ++k) {
    const erk8::Result r = erk8::solve(rhs, 0.0, t1, y0, options);
    nfev += r.counts.nfev;
    sum += checksum(r);
  }
  const std::chrono::duration<double> seconds = Clock::now() - start;
  std::printf("%.6f %lld %a\n", seconds.count(), static_cast<long long>(nfev), sum);
  return 0;
}

int oscillator(long repeats) {
  const auto rhs = [](double, std::span<const double> y, std::span<double> dydt) {
    bench::oscillator_rhs(y.data(), dydt.data());
  };
  return time_solves(rhs, 2.0, {2.0, 0.0}, repeats);
}

int chain(int particles, long repeats) {
  const bench::Problem problem = bench::chain(particles);
  const auto rhs = [particles](double, std::span<const double> y, std::span<double> dydt) {
    bench::chain_rhs(particles, y.data(), dydt.data());
  };
  return time_solves(rhs, problem.t1, problem.y0, repeats);
}

// The sweep's members as bench/python_compiled.py runs them: tolerance 1e-10, one period.
int ensemble(std::size_t members, unsigned threads) {
  const orbit::Study study;
  const erk8::EnsembleOptions options{.threads = threads, .keep_grid = false};
  const auto start = Clock::now();
  const erk8::EnsembleResult r = erk8::ensemble(members, study, options);
  const std::chrono::duration<double> seconds = Clock::now() - start;
  double sum = 0.0;
  for (const erk8::MemberResult& m : r.members) {
    for (double v : m.y) sum += v;
  }
  std::printf("%.6f %lld %a\n", seconds.count(), static_cast<long long>(r.totals.counts.nfev),
              sum);
  return 0;
}

int write_y0s(std::size_t members, const char* path) {
  const orbit::Study study;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::perror(path);
    return 1;
  }
  for (std::size_t i = 0; i < members; ++i) {
    const std::vector<double> y0 = study(i).y0;
    std::fwrite(y0.data(), sizeof(double), y0.size(), file);
  }
  return std::fclose(file) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const long a = argc > 2 ? std::atol(argv[2]) : 0;
  const long b = argc > 3 ? std::atol(argv[3]) : 0;
  if (what == "oscillator" && argc == 3 && a > 0) return oscillator(a);
  if (what == "chain" && argc == 4 && a > 0 && b > 0) return chain(static_cast<int>(a), b);
  if (what == "ensemble" && argc == 4 && a > 0 && b > 0) {
    return ensemble(static_cast<std::size_t>(a), static_cast<unsigned>(b));
  }
  if (what == "y0s" && argc == 4 && a > 0) return write_y0s(static_cast<std::size_t>(a), argv[3]);
  std::fprintf(stderr,
               "usage: python_reference oscillator REPEATS | chain PARTICLES REPEATS |\n"
               "       ensemble MEMBERS THREADS | y0s MEMBERS FILE\n");
  return 2;
}
