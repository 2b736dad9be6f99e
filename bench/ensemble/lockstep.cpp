// Throughput of ensembles whose threads step several members in lockstep against one member at a
// time: members per second on a given number of threads, for an oscillator sweep or the orbit
// Monte Carlo study. Prints one CSV row per run:
// study,lanes,threads,members,nfev,seconds,members_per_s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include <erk8/ensemble.hpp>

#include "../../examples/orbit.hpp"

namespace {

// The relaxation oscillator y1' = y2, y2' = ((1 - y1^2) y2 - y1) / eps.
struct Oscillator {
  double eps;
  void operator()(double, std::span<const double> y, std::span<double> dydt) const {
    dydt[0] = y[1];
    dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / eps;
  }
};

// Member i: eps from 0.01 to 0.02 in 100 steps, from (2, 0) over [0, 2] at the tolerance 1e-9.
struct OscillatorSweep {
  erk8::Member<Oscillator> operator()(std::size_t i) const {
    const double eps = 0.01 * (1.0 + static_cast<double>(i % 100) / 100.0);
    erk8::Member<Oscillator> m{Oscillator{eps}, 0.0, 2.0, {2.0, 0.0}, {}};
    m.options.rtol = m.options.atol = 1e-9;
    return m;
  }
};

struct Settings {
  std::string study = "oscillator";
  unsigned lanes = 1;
  unsigned threads = 1;
  std::size_t members = 2000;
};

bool read_arguments(int argc, char** argv, Settings& s) {
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string name = argv[k];
    const std::string value = argv[k + 1];
    const long n = std::atol(value.c_str());
    if (name == "--study" && (value == "oscillator" || value == "orbit")) {
      s.study = value;
    } else if (name == "--lanes" && n > 0) {
      s.lanes = static_cast<unsigned>(n);
    } else if (name == "--threads" && n > 0) {
      s.threads = static_cast<unsigned>(n);
    } else if (name == "--members" && n > 0) {
      s.members = static_cast<std::size_t>(n);
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

template <class Build>
void run(const Settings& s, const Build& build) {
  const erk8::EnsembleOptions options{.threads = s.threads, .lanes = s.lanes, .keep_grid = false};
  const auto start = std::chrono::steady_clock::now();
  const erk8::EnsembleResult result = erk8::ensemble(s.members, build, options);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("%s,%u,%u,%zu,%lld,%.4f,%.1f\n", s.study.c_str(), s.lanes, s.threads, s.members,
              static_cast<long long>(result.totals.counts.nfev), seconds.count(),
              static_cast<double>(s.members) / seconds.count());
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (!read_arguments(argc, argv, s)) {
    std::fprintf(stderr,
                 "usage: ensemble_lockstep [--study oscillator|orbit] [--lanes 1|2|4|8] "
                 "[--threads N] [--members N]\n");
    return 2;
  }
  try {
    if (s.study == "orbit") {
      run(s, orbit::Study{});
    } else {
      run(s, OscillatorSweep{});
    }
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "ensemble_lockstep: %s\n", e.what());
    return 2;
  }
  return 0;
}
