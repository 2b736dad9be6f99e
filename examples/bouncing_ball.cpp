// A bouncing ball in one solve: an event at the ground whose action reverses and damps the
// velocity, so the run goes on from each bounce, until a flight is shorter than a limit and the
// action stops the run. The bounce times are compared with the closed form.
#include <erk8/erk8.hpp>

#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

namespace {

constexpr double GRAVITY = 9.81;
constexpr double RESTITUTION = 0.8;  // the share of the speed that a bounce keeps
constexpr double HEIGHT = 10.0;      // the drop height
constexpr double SHORTEST = 0.05;    // flights shorter than this end the run

// y = (height, velocity).
void falling(double, std::span<const double> y, std::span<double> f) {
  f[0] = y[1];
  f[1] = -GRAVITY;
}

// The closed form: the first impact after a free fall, then flights of 2 v_k / g with the
// speed v_k multiplied by the restitution at every bounce.
std::vector<double> impact_times(std::size_t count) {
  double t = std::sqrt(2.0 * HEIGHT / GRAVITY);
  double speed = GRAVITY * t;
  std::vector<double> times{t};
  while (times.size() < count) {
    speed = RESTITUTION * speed;
    t = t + 2.0 * speed / GRAVITY;
    times.push_back(t);
  }
  return times;
}

}  // namespace

int main() {
  erk8::Options options;
  options.rtol = 1e-10;
  options.atol = 1e-10;
  // The flights are parabolas, which the method follows exactly, so the steps would grow beyond
  // a whole flight: from the ground up and down again leaves the same sign of the height at both
  // ends of such a step. Steps shorter than the shortest flight see every impact.
  options.max_step = SHORTEST / 5.0;
  erk8::Event ground;  // the ball reaches the ground
  ground.g = [](double, std::span<const double> y) { return y[0]; };
  ground.direction = erk8::Direction::falling;
  double last_bounce = 0.0;
  ground.action = [&](double t, std::span<double> y) {
    const double flight = t - last_bounce;
    last_bounce = t;
    y[0] = 0.0;
    y[1] = -RESTITUTION * y[1];
    return flight < SHORTEST ? erk8::Action::stop : erk8::Action::proceed;
  };
  options.events = {ground};

  const erk8::Result r = erk8::solve(falling, 0.0, 100.0, {HEIGHT, 0.0}, options);
  if (r.status != erk8::Status::event) {
    std::printf("FAILED: the run did not end at a bounce (%s)\n", r.message.c_str());
    return 1;
  }
  const std::vector<double>& bounces = r.events[0].t;

  const std::vector<double> exact = impact_times(bounces.size());
  std::printf("%7s %22s %22s %10s\n", "impact", "t", "closed form", "difference");
  double largest = 0.0;
  for (std::size_t k = 0; k < bounces.size(); ++k) {
    const double difference = bounces[k] - exact[k];
    largest = std::fmax(largest, std::fabs(difference));
    std::printf("%7zu %22.15f %22.15f %10.1e\n", k + 1, bounces[k], exact[k], difference);
  }
  std::printf("%zu impacts until a flight is shorter than %g s; largest difference %.1e\n",
              bounces.size(), SHORTEST, largest);
  if (largest > 1e-10) {
    std::printf("FAILED: the impacts differ from the closed form\n");
    return 1;
  }
  return 0;
}
