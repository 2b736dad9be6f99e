// The relaxation oscillator of the relax program through the C++ modern face, on the program's
// output grid: prints t, y1, y2 of every grid point and the counts, doubles in hexadecimal, so
// that the Python module's results can be compared bit for bit.
#include <erk8/erk8.hpp>

#include <cstdio>
#include <span>
#include <vector>

int main() {
  const double eps = 1.0e-3;
  auto oscillator = [eps](double, std::span<const double> y, std::span<double> f) {
    f[0] = y[1];
    f[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / eps;
  };
  erk8::Options options;
  options.rtol = 1.0e-9;
  options.atol = 1.0e-9;
  options.stiffness_period = 1;
  options.t_eval.push_back(0.0);
  for (double t = 0.1; t <= 2.0; t = t + 0.1) options.t_eval.push_back(t);
  const std::vector<double> y0{2.0, 0.0};
  const erk8::Result r = erk8::solve(oscillator, 0.0, 2.0, y0, options);
  for (std::size_t k = 0; k < r.t_eval.size(); ++k) {
    std::printf("%a %a %a\n", r.t_eval[k], r.y_at(k)[0], r.y_at(k)[1]);
  }
  std::printf("%a %a %a\n", r.t, r.y[0], r.y[1]);
  std::printf("%lld %lld %lld %lld\n", static_cast<long long>(r.counts.nfev),
              static_cast<long long>(r.counts.nstep), static_cast<long long>(r.counts.naccept),
              static_cast<long long>(r.counts.nreject));
}
