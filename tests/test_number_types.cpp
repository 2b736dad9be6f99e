// The modern face in number types other than double: solve, Stepper, the dense solution, events
// and ensembles in long double, __float128 and cpp_bin_float_50 reach an accuracy that only the
// type's own precision allows; the constants, defaults and derivatives (autodiff) per type.
#include <erk8/autodiff.hpp>
#include <erk8/erk8.hpp>
#include <erk8/quad.hpp>

#include <gtest/gtest.h>

#include <boost/math/constants/constants.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>

#include <cmath>
#include <span>
#include <vector>

namespace {

using Bin50 = boost::multiprecision::cpp_bin_float_50;

// Per type: its sine, and a tolerance that double could not reach.
template <class T>
struct Type;
template <>
struct Type<long double> {
  static long double sine(long double t) { return std::sin(t); }
  static long double pi() { return boost::math::constants::pi<long double>(); }
  static long double tolerance() { return 1e-17L; }
};
template <>
struct Type<__float128> {
  static __float128 sine(__float128 t) { return sinq(t); }
  static __float128 pi() { return acosq(-1); }
  static __float128 tolerance() { return strtoflt128("1e-27", nullptr); }
};
template <>
struct Type<Bin50> {
  static Bin50 sine(const Bin50& t) { return boost::multiprecision::sin(t); }
  static Bin50 pi() { return boost::math::constants::pi<Bin50>(); }
  static Bin50 tolerance() { return Bin50("1e-30"); }
};

template <class T>
T magnitude(const T& x) {
  return erk8::NumberTraits<T>::fabs(x);
}

// y'' = -y from (0, 1): y0 = sin t, y1 = cos t.
template <class T>
void oscillator(T, std::span<const T> y, std::span<T> dydt) {
  dydt[0] = y[1];
  dydt[1] = -y[0];
}
template <class T>
using Oscillator = void (*)(T, std::span<const T>, std::span<T>);

template <class T>
class NumberTypes : public ::testing::Test {
 protected:
  static erk8::BasicOptions<T> options() {
    erk8::BasicOptions<T> o;
    o.rtol = o.atol = Type<T>::tolerance();
    return o;
  }
  // The error the tolerance allows over the interval; far below double's epsilon.
  static T allowed() { return 100 * Type<T>::tolerance(); }
  const std::vector<T> y0{T(0), T(1)};
  const T t1 = T(4);
};

using Types = ::testing::Types<long double, __float128, Bin50>;
TYPED_TEST_SUITE(NumberTypes, Types);

TYPED_TEST(NumberTypes, SolveStepperDenseSolutionAndEventReachTheTypesAccuracy) {
  using T = TypeParam;
  erk8::BasicOptions<T> o = this->options();
  o.dense_output = true;
  erk8::BasicEvent<T> crossing;
  crossing.g = [](T, std::span<const T> y) { return y[0]; };
  crossing.direction = erk8::Direction::falling;
  o.events = {crossing};
  const erk8::BasicResult<T> r = erk8::solve(&oscillator<T>, 0.0, this->t1, this->y0, o);
  ASSERT_EQ(r.status, erk8::Status::success) << r.message;
  EXPECT_LT(magnitude(T(r.y[0] - Type<T>::sine(this->t1))), this->allowed());
  const T middle = T(5) / T(2);
  EXPECT_LT(magnitude(T((*r.solution)(middle, 0) - Type<T>::sine(middle))), this->allowed());
  ASSERT_EQ(r.events[0].size(), 1u);
  EXPECT_LT(magnitude(T(r.events[0].t[0] - Type<T>::pi())), this->allowed());

  // The Stepper takes the same steps as solve, to the last bit of T (solve's dense output costs
  // evaluations of its own).
  erk8::Stepper stepper(&oscillator<T>, T(0), this->t1, this->y0, erk8::BasicStepOptions<T>(o));
  while (stepper.step() == erk8::Status::running) {
  }
  EXPECT_EQ(stepper.status(), erk8::Status::success);
  EXPECT_TRUE(stepper.y()[0] == r.y[0] && stepper.y()[1] == r.y[1]);
  EXPECT_EQ(stepper.counts().nstep, r.counts.nstep);
  EXPECT_EQ(stepper.counts().naccept, r.counts.naccept);
}

TYPED_TEST(NumberTypes, EnsembleMembersAreTheirOwnSolves) {
  using T = TypeParam;
  const auto build = [this](std::size_t i) {
    return erk8::Member<Oscillator<T>, T>{&oscillator<T>, T(0), T(1), {T(i), T(1)},
                                          this->options()};
  };
  const erk8::BasicEnsembleResult<T> all = erk8::ensemble(3, build, {.threads = 2});
  ASSERT_EQ(all.totals.succeeded, 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const erk8::BasicResult<T> alone =
        erk8::solve(&oscillator<T>, 0.0, 1.0, std::vector<T>{T(i), T(1)}, this->options());
    EXPECT_TRUE(all.members[i].y == alone.y) << "member " << i;
  }
}

TYPED_TEST(NumberTypes, ConstantsAndDefaultsAreOfTheTypesPrecision) {
  using T = TypeParam;
  const T epsilon = erk8::NumberTraits<T>::epsilon();
  // Converted from their digits, not through double (whose 1/3 is 1.8e-17 off).
  EXPECT_LT(magnitude(T(erk8::core::tableau<T>().C6 - T(1) / T(3))), 2 * epsilon);
  EXPECT_LT(magnitude(T(erk8::core::tableau<T>().A7_6 + T(0.017578125))), 2 * epsilon);
  const T uround = erk8::BasicOptions<T>().uround;
  EXPECT_TRUE(uround > epsilon && uround < T(1.1) * epsilon);
  const T tolerance = erk8::BasicOptions<T>().rtol.values()[0];
  EXPECT_TRUE(tolerance < T(1e-6) && tolerance > epsilon);
}

TEST(NumberTypes, DoubleKeepsItsDefaultsAndConstants) {
  EXPECT_EQ(erk8::Options().uround, 2.3e-16);
  EXPECT_EQ(erk8::Options().rtol.values()[0], 1e-6);
  EXPECT_EQ(erk8::Options().atol.values()[0], 1e-6);
  EXPECT_EQ(&erk8::core::tableau<double>(), &erk8::core::DOUBLE_TABLEAU);
  EXPECT_EQ(erk8::core::tableau<double>().A9_8, erk8::coef::A9_8);
}

// y' = -k y: d y(t) / dk = -t y(t), through the solver in autodiff's fvar.
TEST(NumberTypes, AutodiffGivesTheDerivativeOfTheSolution) {
  const auto k = boost::math::differentiation::make_fvar<double, 1>(0.7);
  using A = std::remove_const_t<decltype(k)>;
  erk8::BasicOptions<A> o;
  o.rtol = o.atol = 1e-12;
  const auto decay = [k](A, std::span<const A> y, std::span<A> dydt) { dydt[0] = -k * y[0]; };
  const erk8::BasicResult<A> r = erk8::solve(decay, 0.0, 2.0, std::vector<A>{A(1.0)}, o);
  ASSERT_EQ(r.status, erk8::Status::success);
  const double y = r.y[0].derivative(0);
  EXPECT_NEAR(y, std::exp(-1.4), 1e-10);
  EXPECT_NEAR(r.y[0].derivative(1), -2.0 * y, 1e-10);
  // The step sizes are plain values: the same steps as the double solve.
  erk8::Options plain;
  plain.rtol = plain.atol = 1e-12;
  const auto decay_double = [](double, std::span<const double> y, std::span<double> dydt) {
    dydt[0] = -0.7 * y[0];
  };
  const erk8::Result d = erk8::solve(decay_double, 0.0, 2.0, {1.0}, plain);
  EXPECT_EQ(r.counts, d.counts);
  EXPECT_EQ(y, d.y[0]);
}

}  // namespace
