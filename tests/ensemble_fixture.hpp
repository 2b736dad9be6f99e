// Ensembles shared by the thread and MPI tests: the orbit study with an output grid and some
// members that fail, and a bitwise comparison of member results.
#pragma once

#include <erk8/ensemble.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "../examples/orbit.hpp"

namespace erk8::tests {

inline bool same_bits(std::span<const double> a, std::span<const double> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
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
  EXPECT_TRUE(same_bits(a.h, b.h));
  EXPECT_EQ(a.stiff_at.has_value(), b.stiff_at.has_value());
  if (a.stiff_at && b.stiff_at) {
    EXPECT_TRUE(same_bits(*a.stiff_at, *b.stiff_at));
  }
  EXPECT_TRUE(same_bits(a.t_eval, b.t_eval));
  EXPECT_TRUE(same_bits(a.y_eval, b.y_eval));
}

}  // namespace erk8::tests
