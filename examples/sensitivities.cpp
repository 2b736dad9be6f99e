// Derivatives through the solver: with Boost.Math's forward-mode autodiff type fvar as the number
// type, one solve returns the solution and its derivatives with respect to the inputs seeded as
// variables. Here the Arenstorf orbit, started with a slightly wrong initial velocity: its
// return error after one period and the gradient of that error with respect to the initial
// velocity (x', y'), checked against central differences of double solves; then one Newton step
// along the gradient, which brings the velocity back to the closed orbit's.
#include <boost/math/differentiation/autodiff.hpp>
#include <erk8/autodiff.hpp>
#include <erk8/erk8.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "orbit.hpp"

namespace {

namespace autodiff = boost::math::differentiation;
using Dual = autodiff::autodiff_fvar<double, 1>;  // a value and its first derivative
using Vector = std::array<double, 4>;

constexpr double TOLERANCE = 1e-12;
constexpr double VELOCITY_ERROR = 1e-6;  // added to the closed orbit's initial y'

// The return error y(T) - y(0) after one period from the start with velocity (vx, vy), in any
// number type.
template <class Number>
std::vector<Number> return_error(Number vx, Number vy) {
  const std::vector<Number> start{Number(orbit::START[0]), Number(orbit::START[1]), vx, vy};
  const auto three_body = [](Number, std::span<const Number> y, std::span<Number> dydt) {
    orbit::ThreeBody::derivative(Number(orbit::MU), y, dydt);
  };
  erk8::BasicOptions<Number> options;
  options.rtol = TOLERANCE;
  options.atol = TOLERANCE;
  const erk8::BasicResult<Number> r =
      erk8::solve(three_body, Number(0.0), Number(orbit::PERIOD), start, options);
  if (!r.success()) std::printf("FAILED: %s\n", r.message.c_str());
  std::vector<Number> error;
  for (std::size_t i = 0; i < start.size(); ++i) error.push_back(r.y[i] - start[i]);
  return error;
}

// [gradient]
// The return error and its derivative with respect to the velocity component `seeded` (2: x',
// 3: y'): that component is the variable of the solve, the others are constants.
std::array<Vector, 2> error_and_derivative(double vx, double vy, int seeded) {
  const Dual x = seeded == 2 ? autodiff::make_fvar<double, 1>(vx) : Dual(vx);
  const Dual y = seeded == 3 ? autodiff::make_fvar<double, 1>(vy) : Dual(vy);
  const std::vector<Dual> error = return_error(x, y);
  std::array<Vector, 2> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    out[0][i] = error[i].derivative(0);  // the value
    out[1][i] = error[i].derivative(1);  // d error_i / d velocity component
  }
  return out;
}
// [gradient]

// The same derivative by central differences of two double solves.
Vector central_difference(double vx, double vy, int seeded, double delta) {
  const double dx = seeded == 2 ? delta : 0.0;
  const double dy = seeded == 3 ? delta : 0.0;
  const std::vector<double> plus = return_error(vx + dx, vy + dy);
  const std::vector<double> minus = return_error(vx - dx, vy - dy);
  Vector d{};
  for (std::size_t i = 0; i < 4; ++i) d[i] = (plus[i] - minus[i]) / (2.0 * delta);
  return d;
}

double norm(const Vector& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
}

}  // namespace

int main() {
  const double vx = orbit::START[2];
  const double vy = orbit::START[3] + VELOCITY_ERROR;
  std::array<Vector, 2> gradient;  // d error / d x', d error / d y'
  Vector error{};
  double worst = 0.0;  // largest relative difference to the central differences
  for (const int seeded : {2, 3}) {
    const auto [value, derivative] = error_and_derivative(vx, vy, seeded);
    error = value;
    gradient[seeded - 2] = derivative;
    const Vector difference = central_difference(vx, vy, seeded, 1e-7);
    Vector gap{};
    for (std::size_t i = 0; i < 4; ++i) gap[i] = derivative[i] - difference[i];
    worst = std::fmax(worst, norm(gap) / norm(derivative));
  }
  std::printf("Arenstorf orbit with y'(0) off by %.0e: return error |y(T) - y(0)| = %.3e\n",
              VELOCITY_ERROR, norm(error));
  std::printf("%12s %22s %22s %22s\n", "component", "error", "d/dx'(0)", "d/dy'(0)");
  for (std::size_t i = 0; i < 4; ++i) {
    std::printf("%12zu %22.12e %22.12e %22.12e\n", i, error[i], gradient[0][i], gradient[1][i]);
  }
  std::printf("gradient against central differences of double solves: relative difference %.1e\n",
              worst);
  // One Gauss-Newton step in y'(0) on the four components of the return error.
  double along = 0.0, size = 0.0;
  for (std::size_t i = 0; i < 4; ++i) {
    along += gradient[1][i] * error[i];
    size += gradient[1][i] * gradient[1][i];
  }
  const double corrected = vy - along / size;
  const std::vector<double> after = return_error(vx, corrected);
  const Vector after_error{after[0], after[1], after[2], after[3]};
  std::printf("Newton step: y'(0) off by %.1e, return error %.3e\n",
              std::fabs(corrected - orbit::START[3]), norm(after_error));
  if (!(worst < 1e-4)) std::printf("FAILED: the gradient differs from the central differences\n");
  return 0;
}
