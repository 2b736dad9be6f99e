// Throughput of ensembles whose threads step several members in lockstep against one member at a
// time: members per second on a given number of threads, for an oscillator sweep or the orbit
// Monte Carlo study, with ordinary right-hand sides (called lane by lane) or ones that also
// evaluate all lanes at once (studies oscillator-lanes, orbit-lanes). Prints one CSV row per run:
// study,lanes,threads,members,nfev,seconds,members_per_s,cpu_seconds,members_per_cpu_s
// (the last per second of processor time: per core, and unaffected by time the threads wait for a
// core on a busy machine).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <span>
#include <string>

#include <erk8/ensemble.hpp>

#include "../../examples/orbit.hpp"

namespace {

// The relaxation oscillator y1' = y2, y2' = ((1 - y1^2) y2 - y1) / eps, on doubles or lanes.
struct Oscillator {
  double eps;
  template <class Number>
  static void derivative(const Number& eps, std::span<const Number> y, std::span<Number> dydt) {
    dydt[0] = y[1];
    dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / eps;
  }
  void operator()(double, std::span<const double> y, std::span<double> dydt) const {
    derivative(eps, y, dydt);
  }
};

// The same with the evaluation of all lanes at once.
struct LaneOscillator : Oscillator {
  using Oscillator::operator();
  template <std::size_t K>
  static void lanes(std::span<const LaneOscillator* const, K> members,
                    const erk8::Lanes<static_cast<int>(K)>&,
                    std::span<const erk8::Lanes<static_cast<int>(K)>> y,
                    std::span<erk8::Lanes<static_cast<int>(K)>> dydt) {
    derivative(erk8::gather(members, &LaneOscillator::eps), y, dydt);
  }
};

// Member i: eps from 0.01 to 0.02 in 100 steps, from (2, 0) over [0, 2] at the tolerance 1e-9.
template <class Rhs>
struct OscillatorSweep {
  erk8::Member<Rhs> operator()(std::size_t i) const {
    const double eps = 0.01 * (1.0 + static_cast<double>(i % 100) / 100.0);
    erk8::Member<Rhs> m{Rhs{{eps}}, 0.0, 2.0, {2.0, 0.0}, {}};
    m.options.rtol = m.options.atol = 1e-9;
    return m;
  }
};

// The orbit's right-hand side with the evaluation of all lanes at once.
struct LaneThreeBody : orbit::ThreeBody {
  template <std::size_t K>
  static void lanes(std::span<const LaneThreeBody* const, K> members,
                    const erk8::Lanes<static_cast<int>(K)>&,
                    std::span<const erk8::Lanes<static_cast<int>(K)>> y,
                    std::span<erk8::Lanes<static_cast<int>(K)>> dydt) {
    derivative(erk8::gather(members, &LaneThreeBody::mu), y, dydt);
  }
};

struct LaneOrbitStudy {
  orbit::Study study;
  erk8::Member<LaneThreeBody> operator()(std::size_t i) const {
    erk8::Member<orbit::ThreeBody> m = study(i);
    return {LaneThreeBody{m.rhs}, m.t0, m.t1, std::move(m.y0), std::move(m.options)};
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
    if (name == "--study" && (value == "oscillator" || value == "orbit" ||
                              value == "oscillator-lanes" || value == "orbit-lanes")) {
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
  const std::clock_t cpu_start = std::clock();
  const erk8::EnsembleResult result = erk8::ensemble(s.members, build, options);
  const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  const double members = static_cast<double>(s.members);
  std::printf("%s,%u,%u,%zu,%lld,%.4f,%.1f,%.4f,%.1f\n", s.study.c_str(), s.lanes, s.threads,
              s.members, static_cast<long long>(result.totals.counts.nfev), seconds.count(),
              members / seconds.count(), cpu, members / cpu);
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (!read_arguments(argc, argv, s)) {
    std::fprintf(stderr,
                 "usage: ensemble_lockstep [--study oscillator|orbit|oscillator-lanes|orbit-lanes] "
                 "[--lanes 1|2|4|8] "
                 "[--threads N] [--members N]\n");
    return 2;
  }
  try {
    if (s.study == "orbit") {
      run(s, orbit::Study{});
    } else if (s.study == "orbit-lanes") {
      run(s, LaneOrbitStudy{});
    } else if (s.study == "oscillator-lanes") {
      run(s, OscillatorSweep<LaneOscillator>{});
    } else {
      run(s, OscillatorSweep<Oscillator>{});
    }
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "ensemble_lockstep: %s\n", e.what());
    return 2;
  }
  return 0;
}
