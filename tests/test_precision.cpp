// Accuracy and order in extended and multiple precision: on problems with a solution in closed
// form (bench/closed_form.hpp), in long double, __float128, cpp_bin_float_50 and mpfr_float_50,
// the achieved error follows the tolerance down to about 100 times the type's epsilon, and the
// error of the dense output falls as h^8 under fixed steps (order 7, as in double).
#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/mpfr.hpp>
#include <cmath>
#include <string>
#include <vector>

#include <erk8/erk8.hpp>
#include <erk8/quad.hpp>

#include "closed_form.hpp"

namespace erk8::tests {
namespace {

namespace cf = bench::closed_form;
using Bin50 = boost::multiprecision::cpp_bin_float_50;
// MPFR at 50 digits without expression templates (mpfr_float_50 with them runs below).
using Mpfr50 = boost::multiprecision::number<boost::multiprecision::mpfr_float_backend<50>,
                                             boost::multiprecision::et_off>;

// Per type: the finest tolerance (about 100 epsilon) and the problems. In long double over long
// intervals: the oscillator over 16 periods, three Kepler orbits from the pericentre; in
// __float128 over three periods and one and a half orbits. The 50-digit
// types take tens of thousands of steps per unit of time at 1e-45 (and Kepler's orbit of
// eccentricity 0.9 millions about its pericentre), so they run arcs of a few steps at 1e-25 and
// a few thousand at 1e-45, Kepler's about the apocentre.
template <class T>
struct Precision;
template <>
struct Precision<long double> {
  static constexpr double loosest = 1e-8;
  static constexpr double finest = 1e-17;
  static std::vector<cf::Problem<long double>> problems() {
    using T = long double;
    return {cf::harmonic<T>(100), cf::kepler<T>(0.5, 0, 20), cf::kepler<T>(0.9, 0, 20),
            cf::rational<T>(20)};
  }
};
template <>
struct Precision<__float128> {
  static constexpr double loosest = 1e-10;
  static constexpr double finest = 1e-30;
  static std::vector<cf::Problem<__float128>> problems() {
    using T = __float128;
    return {cf::harmonic<T>(20), cf::kepler<T>(0.5, 0, 9.4), cf::kepler<T>(0.9, 0, 9.4),
            cf::rational<T>(20)};
  }
};
template <class T>
struct FiftyDigits {
  static constexpr double loosest = 1e-25;
  static constexpr double finest = 1e-45;
  static std::vector<cf::Problem<T>> problems() {
    return {cf::harmonic<T>(T(0.05)), cf::kepler<T>(T(0.5), T(3), T(3.05)),
            cf::kepler<T>(T(0.9), T(3), T(3.05)), cf::rational<T>(T(0.03))};
  }
};
template <>
struct Precision<Bin50> : FiftyDigits<Bin50> {};
template <>
struct Precision<Mpfr50> : FiftyDigits<Mpfr50> {};

template <class T>
BasicResult<T> solve_problem(const cf::Problem<T>& p, BasicOptions<T> options) {
  const auto rhs = [&p](T t, std::span<const T> y, std::span<T> dydt) { p.rhs(p, t, y, dydt); };
  return solve(rhs, p.t0, p.t1, p.y0(), options);
}

template <class T>
double error_at_end(const cf::Problem<T>& p, const BasicResult<T>& r) {
  return static_cast<double>(cf::relative_error<T>(r.y, p.solution(p, p.t1)));
}

template <class T>
class Precision_ : public ::testing::Test {};
using Types = ::testing::Types<long double, __float128, Bin50, Mpfr50>;
TYPED_TEST_SUITE(Precision_, Types);

std::string trace(const std::string& name, double tolerance, double error) {
  char text[96];
  std::snprintf(text, sizeof text, "%s at %.2e: error %.3e", name.c_str(), tolerance, error);
  return text;
}

// Five tolerances from the loosest to the finest: every error stays within 500 times the
// tolerance (in long double 0.25 to 200 times) and falls with it, down to the finest.
TYPED_TEST(Precision_, ErrorFollowsTheToleranceDownToAHundredEpsilon) {
  using T = TypeParam;
  const double loosest = Precision<T>::loosest;
  const double finest = Precision<T>::finest;
  for (const cf::Problem<T>& p : Precision<T>::problems()) {
    double previous = INFINITY;
    for (int k = 0; k <= 4; ++k) {
      const double tolerance = loosest * std::pow(finest / loosest, k / 4.0);
      BasicOptions<T> options;
      options.rtol = T(tolerance);
      options.atol = T(tolerance);
      options.max_steps = 100000;
      const BasicResult<T> r = solve_problem(p, options);
      ASSERT_TRUE(r.success()) << p.name << ": " << r.message;
      const double error = error_at_end(p, r);
      SCOPED_TRACE(trace(p.name, tolerance, error));
      EXPECT_LT(error, 500 * tolerance);
      EXPECT_LT(error, previous);
      previous = error;
    }
  }
}

// Fixed steps h = 1/8 and 1/16 on y' = -2 t y^2 over [0, 2] (the tolerance never rejects them):
// the largest error of the dense solution at four points inside every step falls by about 2^8,
// the mark of order 7 (an order 6 would give 2^7).
TYPED_TEST(Precision_, DenseOutputHasOrderSeven) {
  using T = TypeParam;
  const cf::Problem<T> p = cf::rational<T>(T(2));
  std::vector<double> errors;
  for (const int steps : {16, 32}) {
    const T h = (p.t1 - p.t0) / steps;
    BasicOptions<T> options;
    options.rtol = T(1e3);
    options.atol = T(1e3);
    options.first_step = h;
    options.max_step = h;
    options.dense_output = true;
    const BasicResult<T> r = solve_problem(p, options);
    ASSERT_TRUE(r.success()) << r.message;
    ASSERT_EQ(r.counts.naccept, steps);
    T worst = 0;
    for (int k = 0; k < 4 * steps; ++k) {
      const T t = p.t0 + h * k / 4 + h / 8;
      const std::vector<T> u = (*r.solution)(t);
      const T e = cf::relative_error<T>(u, p.solution(p, t));
      if (e > worst) worst = e;
    }
    errors.push_back(static_cast<double>(worst));
  }
  const double order = std::log2(errors[0] / errors[1]);
  EXPECT_GT(order, 7.5) << errors[0] << " " << errors[1];
  EXPECT_LT(order, 8.7) << errors[0] << " " << errors[1];
}

// mpfr_float_50 as users write it, with expression templates: every face compiles and reaches
// the type's accuracy; events, the output grid, the observer's dense output, the Stepper and the
// ensemble each evaluate an expression into T where they would otherwise deduce its type.
TEST(ExpressionTemplates, MpfrFloat50SolvesOnEveryFace) {
  using T = boost::multiprecision::mpfr_float_50;
  static_assert(boost::multiprecision::expression_template_default<
                    T::backend_type>::value == boost::multiprecision::et_on);
  const auto oscillator = [](T, std::span<const T> y, std::span<T> dydt) {
    dydt[0] = y[1];
    dydt[1] = -y[0];
  };
  const T pi = boost::multiprecision::acos(T(-1));
  const T allowed("1e-27");
  const auto near = [&](const T& a, const T& b) {
    return boost::multiprecision::abs(a - b) < allowed;
  };
  BasicOptions<T> o;
  o.rtol = o.atol = T("1e-30");
  o.dense_output = true;
  o.t_eval = {T(1), T(2)};
  BasicEvent<T> falling;  // y0 = sin t falls through zero at pi
  falling.g = [](T, std::span<const T> y) { return y[0]; };
  falling.direction = Direction::falling;
  falling.action = [](T, std::span<T>) { return Action::proceed; };
  BasicEvent<T> rising;  // y1 = cos t rises through zero at 3 pi / 2, which ends the run
  rising.g = [](T, std::span<const T> y) { return y[1]; };
  rising.direction = Direction::rising;
  rising.stop_after = 1;
  o.events = {falling, rising};
  bool observed = false;
  o.observer = [&](const BasicStepView<T>& step) {
    const T middle = (step.t_begin() + step.t_end()) / 2;
    observed = observed || near(step.dense()(middle, 0), sin(middle));
    return Observe::proceed;
  };
  const BasicResult<T> r = solve(oscillator, 0, 5, {T(0), T(1)}, o);
  ASSERT_EQ(r.status, Status::event) << r.message;
  EXPECT_TRUE(observed);
  EXPECT_TRUE(near(r.events[0].t.at(0), pi));
  EXPECT_TRUE(near(r.t, 3 * pi / 2));
  ASSERT_EQ(r.t_eval.size(), 2u);
  EXPECT_TRUE(near(r.y_at(1)[0], sin(T(2))));
  EXPECT_TRUE(near((*r.solution)(T(5) / 2, 0), sin(T(5) / 2)));

  Stepper stepper(oscillator, T(0), T(4), std::vector<T>{T(0), T(1)}, BasicStepOptions<T>(o));
  while (stepper.step() == Status::running) {
  }
  EXPECT_TRUE(near(stepper.y()[0], sin(T(4))));
  EXPECT_TRUE(near(stepper.dense()(stepper.t_previous(), 1), cos(stepper.t_previous())));

  BasicOptions<T> plain;
  plain.rtol = plain.atol = T("1e-30");
  const auto member = [&](std::size_t i) {
    return Member<decltype(oscillator), T>{oscillator, T(0), T(1), {T(i), T(1)}, plain};
  };
  // On the calling thread: MPFR keeps caches per thread, which a worker thread that ends without
  // mpfr_free_cache() leaves behind (LeakSanitizer reports them).
  const BasicEnsembleResult<T> all = ensemble(2, member, {.threads = 1});
  ASSERT_EQ(all.totals.succeeded, 2u);
  EXPECT_TRUE(all.members[1].y == solve(oscillator, 0, 1, {T(1), T(1)}, plain).y);
}

}  // namespace
}  // namespace erk8::tests
