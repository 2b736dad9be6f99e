// Derivatives through the solver: with Boost.Math's autodiff fvar as the number type, on
// y' = -k y, y(0) = y0, whose solution y(t1) = y0 exp(-k t1) gives the derivatives in closed
// form: dy/dk = -t1 y, dy/dy0 = exp(-k t1), dy/dt1 = -k y. The step-size control decides on the
// values only: the solve takes the steps of the double solve and its values are the double ones.
#include <gtest/gtest.h>

#include <boost/math/differentiation/autodiff.hpp>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <erk8/autodiff.hpp>
#include <erk8/erk8.hpp>

namespace erk8::tests {
namespace {

namespace autodiff = boost::math::differentiation;
using Dual = autodiff::autodiff_fvar<double, 1>;

constexpr double K = 0.7;
constexpr double Y0 = 1.5;
constexpr double T1 = 2.0;

template <class Number>
BasicResult<Number> decay(Number k, Number y0, Number t1) {
  BasicOptions<Number> options;
  options.rtol = 1e-12;
  options.atol = 1e-12;
  const auto rhs = [k](Number, std::span<const Number> y, std::span<Number> dydt) {
    dydt[0] = -k * y[0];
  };
  return solve(rhs, Number(0.0), t1, std::vector<Number>{y0}, options);
}

struct Seeded {
  std::string variable;
  int which;  // 0: k, 1: y0, 2: t1
  double derivative;  // in closed form
};

TEST(Sensitivities, DecayDerivativesMatchTheClosedForm) {
  const double y1 = Y0 * std::exp(-K * T1);
  const Seeded cases[] = {{"k", 0, -T1 * y1}, {"y0", 1, std::exp(-K * T1)}, {"t1", 2, -K * y1}};
  const BasicResult<double> plain = decay(K, Y0, T1);
  ASSERT_TRUE(plain.success()) << plain.message;
  for (const Seeded& c : cases) {
    SCOPED_TRACE("d y(t1) / d " + c.variable);
    const auto seed = [&c](int which, double x) {
      return which == c.which ? autodiff::make_fvar<double, 1>(x) : Dual(x);
    };
    const BasicResult<Dual> r = decay(seed(0, K), seed(1, Y0), seed(2, T1));
    ASSERT_TRUE(r.success()) << r.message;
    EXPECT_EQ(r.counts.nfev, plain.counts.nfev);
    EXPECT_EQ(r.counts.naccept, plain.counts.naccept);
    EXPECT_EQ(r.y[0].derivative(0), plain.y[0]);
    EXPECT_NEAR(r.y[0].derivative(0), y1, 1e-11 * y1);
    EXPECT_NEAR(r.y[0].derivative(1), c.derivative, 1e-10 * std::fabs(c.derivative));
  }
}

}  // namespace
}  // namespace erk8::tests
