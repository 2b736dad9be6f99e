// The restricted three-body problem on the Arenstorf orbit, and a Monte Carlo ensemble of it
// with perturbed initial states: shared by the example program, its benchmark and the tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include <erk8/ensemble.hpp>

namespace orbit {

// The mass ratio of the moon to earth and moon, the orbit's initial state (x, y, x', y') and its
// period.
constexpr double MU = 0.012277471;
constexpr double PERIOD = 17.0652165601579625588917206249;
inline const std::vector<double> START = {0.994, 0.0, 0.0, -2.00158510637908252240537862224};

// The motion of a light body near earth and moon, in the frame rotating with them.
struct ThreeBody {
  double mu = MU;
  void operator()(double, std::span<const double> y, std::span<double> dydt) const {
    derivative(mu, y, dydt);
  }
  // On doubles, or on the lanes of an ensemble's members in lockstep (erk8/lanes.hpp).
  template <class Number>
  static void derivative(const Number& mu, std::span<const Number> y, std::span<Number> dydt) {
    using std::sqrt;
    const Number earth = 1.0 - mu;
    // The cubes of the distances as r^2 sqrt(r^2): a power would cost more than the step.
    const Number r1sq = (y[0] + mu) * (y[0] + mu) + y[1] * y[1];
    const Number r2sq = (y[0] - earth) * (y[0] - earth) + y[1] * y[1];
    const Number d1 = r1sq * sqrt(r1sq);
    const Number d2 = r2sq * sqrt(r2sq);
    dydt[0] = y[2];
    dydt[1] = y[3];
    dydt[2] = y[0] + 2.0 * y[3] - earth * (y[0] + mu) / d1 - mu * (y[0] - earth) / d2;
    dydt[3] = y[1] - 2.0 * y[2] - earth * y[1] / d1 - mu * y[1] / d2;
  }
};

// A 64-bit mix of a seed and a member index (splitmix64's finaliser): every member draws its
// own numbers from its index alone, so any rank or thread can build any member.
inline std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A uniform number in (0, 1) from 53 bits.
inline double uniform(std::uint64_t bits) {
  return (static_cast<double>(bits >> 11) + 0.5) / 9007199254740992.0;
}

// Four standard normal numbers for one member (Box-Muller).
inline std::vector<double> normals(std::uint64_t seed, std::uint64_t index) {
  std::vector<double> z;
  std::uint64_t state = mix(seed ^ mix(index));
  for (int pair = 0; pair < 2; ++pair) {
    const double u1 = uniform(state = mix(state));
    const double u2 = uniform(state = mix(state));
    const double radius = std::sqrt(-2.0 * std::log(u1));
    z.push_back(radius * std::cos(2.0 * std::numbers::pi * u2));
    z.push_back(radius * std::sin(2.0 * std::numbers::pi * u2));
  }
  return z;
}

struct Study {
  double sigma = 1e-6;     // standard deviation of the perturbation of every component
  std::uint64_t seed = 1;  // selects the perturbations
  double tolerance = 1e-10;

  // Member i starts at START plus its perturbation and runs for one period.
  erk8::Member<ThreeBody> operator()(std::size_t index) const {
    erk8::Member<ThreeBody> m{ThreeBody{}, 0.0, PERIOD, START, {}};
    const std::vector<double> z = normals(seed, index);
    for (std::size_t k = 0; k < 4; ++k) m.y0[k] = m.y0[k] + sigma * z[k];
    m.options.rtol = tolerance;
    m.options.atol = tolerance;
    return m;
  }
};

// The distance in position between a member's end and its start after one period.
inline double return_error(std::span<const double> start, std::span<const double> end) {
  const double dx = end[0] - start[0];
  const double dy = end[1] - start[1];
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace orbit
