// Mistakes a new user makes, each compiled on its own (tests/compile/CMakeLists.txt): the first
// error must be the library's message.
#include <erk8/erk8.hpp>

#include <vector>

int main() {
  const std::vector<double> y0{1.0};
#if defined(WRONG_RHS)
  const auto rhs = [](double, const std::vector<double>& y, std::vector<double>& f) { f = y; };
  return erk8::solve(rhs, 0.0, 1.0, y0).success() ? 0 : 1;
#elif defined(STEPPER_ORDER)
  const auto rhs = [](double, std::span<const double> y, std::span<double> f) { f[0] = -y[0]; };
  erk8::Stepper stepper(rhs, 0.0, y0, 1.0);
  return stepper.step() == erk8::Status::running ? 0 : 1;
#elif defined(NUMBER_TYPE)
  // __float128 without <erk8/quad.hpp>: GCC gives it no std::numeric_limits and no functions.
  using Q = __float128;
  const auto rhs = [](Q, std::span<const Q> y, std::span<Q> f) { f[0] = -y[0]; };
  return erk8::solve(rhs, 0.0, 1.0, std::vector<Q>{1}).success() ? 0 : 1;
#elif defined(STEPPER_NUMBER_TYPE)
  using Q = __float128;  // the same, given straight to the Stepper
  const auto rhs = [](Q, std::span<const Q> y, std::span<Q> f) { f[0] = -y[0]; };
  erk8::Stepper stepper(rhs, Q(0), Q(1), std::vector<Q>{1});
  return stepper.step() == erk8::Status::running ? 0 : 1;
#else
  return static_cast<int>(y0.size()) - 1;  // any use of the headers (in C++17, with fast-math)
#endif
}
