// The guide's event action: a bouncing ball in one solve; each impact reverses and damps the
// velocity and the run goes on, until the third impact stops it.
#include <erk8/erk8.hpp>

#include <cstdio>
#include <span>

int main() {
  // y = (height, velocity).
  const auto ball = [](double, std::span<const double> y, std::span<double> dydt) {
    dydt[0] = y[1];
    dydt[1] = -9.81;
  };
  // [action]
  int impacts = 0;
  erk8::Event ground;
  ground.g = [](double, std::span<const double> y) { return y[0]; };
  ground.direction = erk8::Direction::falling;
  ground.action = [&impacts](double, std::span<double> y) {
    y[1] = -0.8 * y[1];  // the bounce: the velocity reversed and damped
    return ++impacts < 3 ? erk8::Action::proceed : erk8::Action::stop;
  };
  erk8::Options options;
  options.rtol = options.atol = 1e-10;
  options.max_step = 0.5;  // no step spans a whole flight, up and down again
  options.events = {ground};
  const erk8::Result result = erk8::solve(ball, 0.0, 10.0, {0.0, 9.81}, options);
  for (const double t : result.events[0].t) std::printf("impact at t = %.6f\n", t);
  std::printf("%s at t = %.6f\n", std::string(to_string(result.status)).c_str(), result.t);
  // [action]
}
