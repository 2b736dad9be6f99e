// Ensembles shared by the thread and MPI tests: the orbit study with an output grid and some
// members that fail, a study of members that end in every way, and a bitwise comparison of
// member results.
#pragma once

#include <erk8/ensemble.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>

#include "../examples/orbit.hpp"

namespace erk8::tests {

inline bool same_bits(std::span<const double> a, std::span<const double> b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}
inline bool same_bits(double a, double b) { return same_bits(std::span(&a, 1), std::span(&b, 1)); }

// The orbit's right-hand side, or one that throws at its first evaluation.
struct Orbit {
  orbit::ThreeBody body;
  bool fail = false;
  void operator()(double t, std::span<const double> y, std::span<double> dydt) const {
    if (fail) throw std::runtime_error("no orbit here");
    body(t, y, dydt);
  }
};

// Orbit members with a grid of 5 points. With failures, every 11th member (from 3) throws and
// every 13th (from 5) runs out of steps.
struct GridStudy {
  bool failures = false;
  orbit::Study study{.sigma = 1e-4, .seed = 7, .tolerance = 1e-9};

  Member<Orbit> operator()(std::size_t i) const {
    Member<orbit::ThreeBody> m = study(i);
    Member<Orbit> member{Orbit{m.rhs, failures && i % 11 == 3}, m.t0, m.t1, m.y0, m.options};
    member.options.t_eval = {0.0, 4.0, 8.0, 12.0, orbit::PERIOD};
    if (failures && i % 13 == 5) member.options.max_steps = 20;
    return member;
  }
};

// The right-hand sides of MixedStudy: the van der Pol oscillator (with a third, decaying
// component when wide), a stiff linear system, one infinite at t = 0, one that turns NaN after
// t = 0.3 and one that throws at its 40th evaluation.
struct Mixed {
  enum Kind { oscillator, stiff, infinite_at_0, turns_nan, throws } kind = oscillator;
  double eps = 1.0;
  int evaluations = 0;
  void operator()(double t, std::span<const double> y, std::span<double> dydt) {
    if (kind == throws && ++evaluations == 40) throw std::runtime_error("gave up at 40");
    dydt[0] = y[1];
    dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / eps;
    if (kind == stiff) {
      dydt[0] = -2000.0 * (y[0] - std::cos(t));
      dydt[1] = -y[1];
    }
    if (kind == infinite_at_0 && t == 0.0) dydt[1] = std::numeric_limits<double>::infinity();
    if (kind == turns_nan && t > 0.3) dydt[1] = std::numeric_limits<double>::quiet_NaN();
    if (y.size() == 3) dydt[2] = -y[2];
  }
};

// Members that differ in everything a lane decides alone: length, direction, tolerances (one
// and per component), grids, step limits, stiffness stops, blow-ups, NaN, exceptions of the
// right-hand side and of build, refused options, and those solved one at a time (an event, an
// empty interval, another size). Kind i % 13:
//  0 oscillator with a grid (the guarded error estimate when i odd)
//  1 backward, per-component tolerances   2 stiff (stops when i odd)
//  3 step limit   4 infinite at the start   5 NaN   6 throws   7 an event   8 empty interval
//  9 rtol < 0   10 three components   11 first and largest step, beta   12 build throws
struct MixedStudy {
  Member<Mixed> operator()(std::size_t i) const {
    const int kind = static_cast<int>(i % 13);
    const double wave = static_cast<double>(i % 5);
    if (kind == 12) throw std::invalid_argument("no member 12");
    Member<Mixed> m{Mixed{Mixed::oscillator, 0.05 + 0.2 * wave}, 0.0, 1.0 + wave, {2.0, 0.0}, {}};
    m.options.rtol = m.options.atol = 1e-8;
    m.options.t_eval = {0.0, 0.5, 1.0, m.t1};
    if (kind == 0) m.options.guarded_error = i % 2 == 1;
    if (kind == 1) {
      m.t0 = 1.5;
      m.t1 = 0.0;
      m.options.rtol = {1e-9, 1e-7};
      m.options.t_eval = {1.5, 1.0, 0.2};
    }
    if (kind == 2) {
      m.rhs.kind = Mixed::stiff;
      m.options.rtol = m.options.atol = 1e-5;
      m.options.stiffness_period = 3;
      m.options.stop_when_stiff = i % 2 == 1;
    }
    if (kind == 3) m.options.max_steps = 12;
    if (kind == 4) m.rhs.kind = Mixed::infinite_at_0;
    if (kind == 5) m.rhs.kind = Mixed::turns_nan;
    if (kind == 6) m.rhs.kind = Mixed::throws;
    if (kind == 7) {
      Event crossing;
      crossing.g = [](double, std::span<const double> y) { return y[0]; };
      m.options.events = {crossing};
    }
    if (kind == 8) {
      m.t1 = m.t0;
      m.options.t_eval = {m.t0};
    }
    if (kind == 9) m.options.rtol = -1.0;
    if (kind == 10) m.y0.push_back(1.0);
    if (kind == 11) {
      m.options.first_step = 1e-3;
      m.options.max_step = 0.05;
      m.options.beta = 0.08;
    }
    return m;
  }
};

inline void expect_same(const MemberResult& a, const MemberResult& b) {
  SCOPED_TRACE("member " + std::to_string(a.index));
  EXPECT_EQ(a.index, b.index);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.threw, b.threw);
  EXPECT_EQ(a.message, b.message);
  EXPECT_TRUE(same_bits(a.t, b.t));
  EXPECT_TRUE(same_bits(a.y, b.y));
  EXPECT_EQ(a.counts.nfev, b.counts.nfev);
  EXPECT_EQ(a.counts.nstep, b.counts.nstep);
  EXPECT_EQ(a.counts.naccept, b.counts.naccept);
  EXPECT_EQ(a.counts.nreject, b.counts.nreject);
  EXPECT_TRUE(same_bits(a.next_step_size, b.next_step_size));
  EXPECT_EQ(a.stiff_at.has_value(), b.stiff_at.has_value());
  if (a.stiff_at && b.stiff_at) {
    EXPECT_TRUE(same_bits(*a.stiff_at, *b.stiff_at));
  }
  EXPECT_TRUE(same_bits(a.t_eval, b.t_eval));
  EXPECT_TRUE(same_bits(a.y_eval, b.y_eval));
}

}  // namespace erk8::tests
