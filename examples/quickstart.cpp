// The shortest complete use of the modern face: the relaxation oscillator from t = 0 to 2, its
// solution at a few points and anywhere in between from the dense solution.
#include <erk8/erk8.hpp>

#include <cstdio>
#include <vector>

int main() {
  const double eps = 1.0e-3;
  const auto oscillator = [eps](double, std::span<const double> y, std::span<double> dydt) {
    dydt[0] = y[1];
    dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / eps;
  };

  erk8::Options options;
  options.rtol = 1.0e-9;
  options.atol = 1.0e-9;
  options.t_eval = {0.5, 1.0, 1.5};
  options.dense_output = true;

  const std::vector<double> y0{2.0, 0.0};
  const erk8::Result result = erk8::solve(oscillator, 0.0, 2.0, y0, options);
  if (!result.success()) {
    std::printf("%s\n", result.message.c_str());
    return 1;
  }
  for (std::size_t i = 0; i < result.t_eval.size(); ++i) {
    std::printf("t = %.2f  y = %.10f %.10f\n", result.t_eval[i], result.y_at(i)[0],
                result.y_at(i)[1]);
  }
  std::printf("y1(1.234) = %.10f\n", (*result.solution)(1.234, 0));
  std::printf("t = %.2f  y = %.10f %.10f  (%lld evaluations, %lld steps)\n", result.t,
              result.y[0], result.y[1], static_cast<long long>(result.counts.nfev),
              static_cast<long long>(result.counts.nstep));
}
