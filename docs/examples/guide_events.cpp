// The guide's events: a ball thrown upwards, its highest point as an event that does not end the
// run, and its landing as a terminal event; the observer counts the accepted steps.
#include <erk8/erk8.hpp>

#include <cstdio>
#include <span>
#include <vector>

int main() {
  // y = (height, velocity).
  const auto ball = [](double, std::span<const double> y, std::span<double> dydt) {
    dydt[0] = y[1];
    dydt[1] = -9.81;
  };
  // [events]
  erk8::Event top;  // the velocity falls through zero: the highest point
  top.g = [](double, std::span<const double> y) { return y[1]; };
  top.direction = erk8::Direction::falling;

  erk8::Event ground;  // the height falls through zero: the run ends there
  ground.g = [](double, std::span<const double> y) { return y[0]; };
  ground.direction = erk8::Direction::falling;
  ground.stop_after = 1;

  erk8::Options options;
  options.rtol = options.atol = 1e-10;
  options.events = {top, ground};
  const erk8::Result result = erk8::solve(ball, 0.0, 10.0, std::vector<double>{0.0, 9.81}, options);
  // result.status is Status::event; result.t and result.y are the landing's.
  std::printf("highest at t = %.6f, height %.6f\n", result.events[0].t[0],
              result.events[0].y_at(0)[0]);
  std::printf("landed at t = %.6f\n", result.events[1].t[0]);
  // [events]
  if (result.status != erk8::Status::event) std::printf("FAILED: %s\n", result.message.c_str());

  // [observer]
  std::size_t steps = 0;
  double largest = 0.0;
  options.events.clear();
  options.observer = [&](const erk8::StepView& step) {
    ++steps;
    const double middle = 0.5 * (step.t_begin() + step.t_end());
    const double height = step.dense()(middle, 0);  // the dense output within the step
    if (height > largest) largest = height;
    return step.t_end() < 1.5 ? erk8::Observe::proceed : erk8::Observe::stop;
  };
  const erk8::Result watched = erk8::solve(ball, 0.0, 10.0, std::vector<double>{0.0, 9.81}, options);
  std::printf("%s after %zu steps at t = %.3f; largest mid-step height %.6f\n",
              std::string(to_string(watched.status)).c_str(), steps, watched.t, largest);
  // [observer]
}
