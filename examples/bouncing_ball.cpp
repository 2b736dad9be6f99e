// A bouncing ball: a terminal event at the ground ends each flight, the velocity is reversed and
// damped, and the run restarts there, until a flight is shorter than a limit. The bounce times
// are compared with the closed form.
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
  erk8::Event ground;  // the ball reaches the ground; the restart at height 0 does not count
  ground.g = [](double, std::span<const double> y) { return y[0]; };
  ground.direction = erk8::Direction::falling;
  ground.stop_after = 1;
  options.events = {ground};

  std::vector<double> state{HEIGHT, 0.0};
  std::vector<double> bounces;
  double t = 0.0;
  for (double flight = INFINITY; flight >= SHORTEST;) {
    const erk8::Result r = erk8::solve(falling, t, t + 100.0, state, options);
    if (r.status != erk8::Status::event) {
      std::printf("FAILED: no impact (%s)\n", r.message.c_str());
      return 1;
    }
    flight = r.t - t;
    t = r.t;
    bounces.push_back(t);
    state = {0.0, -RESTITUTION * r.y[1]};
  }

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
