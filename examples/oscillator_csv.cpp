// The program's relaxation oscillator through the modern face: one call of solve with the
// program's settings keeps the dense solution, which is written on a fine grid as CSV
// (t,y1,y2) for plot_oscillator.py. Usage: example_oscillator_csv [DIR]: writes
// DIR/oscillator.csv (DIR by default the build tree's examples folder, EXAMPLES_OUTPUT_DIR).
#include <erk8/erk8.hpp>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr double EPS = 1.0e-3;
constexpr int INTERVALS = 2000;  // of the fine grid from 0 to 2

void oscillator(double, std::span<const double> y, std::span<double> f) {
  f[0] = y[1];
  f[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / EPS;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file = std::string(argc > 1 ? argv[1] : EXAMPLES_OUTPUT_DIR) + "/oscillator.csv";
  const char* path = file.c_str();
  erk8::Options options;  // the program's: tolerance 1e-9, a stiffness test after every step
  options.rtol = 1.0e-9;
  options.atol = 1.0e-9;
  options.stiffness_period = 1;
  options.dense_output = true;
  const std::vector<double> y0{2.0, 0.0};
  const erk8::Result r = erk8::solve(oscillator, 0.0, 2.0, y0, options);
  if (!r.success()) {
    std::printf("FAILED: %s\n", r.message.c_str());
    return 1;
  }

  std::FILE* csv = std::fopen(path, "w");
  if (csv == nullptr) {
    std::printf("FAILED: cannot write %s\n", path);
    return 1;
  }
  std::fprintf(csv, "t,y1,y2\n");
  for (int i = 0; i <= INTERVALS; ++i) {
    const double t = 2.0 * i / INTERVALS;
    const std::vector<double> y = (*r.solution)(t);
    std::fprintf(csv, "%.6f,%.17g,%.17g\n", t, y[0], y[1]);
  }
  if (std::fclose(csv) != 0) {
    std::printf("FAILED: cannot write %s\n", path);
    return 1;
  }
  // The program's final state and steps; the evaluations add those of every dense output.
  std::printf("y(2) = %.9E %.9E\n", r.y[0], r.y[1]);
  std::printf("step=%lld accpt=%lld rejct=%lld fcn=%lld\n", static_cast<long long>(r.counts.nstep),
              static_cast<long long>(r.counts.naccept), static_cast<long long>(r.counts.nreject),
              static_cast<long long>(r.counts.nfev));
  std::printf("wrote %d points of the dense solution to %s\n", INTERVALS + 1, path);
  return 0;
}
