// The guide's stepper: the caller drives the loop, one accepted step per call, and reads the
// state, the counts and the dense output of the last step.
#include <erk8/erk8.hpp>

#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

int main() {
  const auto decay = [](double, std::span<const double> y, std::span<double> dydt) {
    dydt[0] = -y[0];
  };
  // [stepper]
  erk8::Options options;
  options.rtol = options.atol = 1e-10;
  erk8::Stepper stepper(decay, 0.0, 5.0, std::vector<double>{1.0}, options);
  double largest_error = 0.0;
  while (stepper.step() == erk8::Status::running) {
    const erk8::DenseStep dense = stepper.dense();  // valid until the next step
    const double middle = 0.5 * (dense.t_begin() + dense.t_end());
    largest_error = std::fmax(largest_error, std::fabs(dense(middle, 0) - std::exp(-middle)));
  }
  std::printf("%s at t = %g after %lld steps; y = %.12f\n",
              std::string(to_string(stepper.status())).c_str(), stepper.t(),
              static_cast<long long>(stepper.counts().naccept), stepper.y()[0]);
  std::printf("largest error at the steps' midpoints: %.1e\n", largest_error);
  // [stepper]
}
