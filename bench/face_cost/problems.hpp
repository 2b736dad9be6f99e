// The problems of bench/face_cost: each with its size, interval, initial state and a right-hand
// side on anything indexable, so the bound, both faces and the peers' right-hand sides are one.
#pragma once

#include <array>
#include <span>

#include <erk8/erk8.hpp>

#include "../problems.hpp"

namespace face_cost {

struct Oscillator {
  static constexpr int N = 2;
  static constexpr const char* name = "oscillator";
  static constexpr double t0 = 0.0, t1 = 2.0;
  static std::array<double, N> y0() { return {2.0, 0.0}; }
  template <class Y, class F>
  static void f(double, const Y& y, F& dy) {
    bench::oscillator_rhs(&y[0], &dy[0]);
  }
};

// The restricted three-body orbit of Arenstorf over one period, with r * sqrt(r) as the peers
// compute it.
struct Arenstorf {
  static constexpr int N = 4;
  static constexpr const char* name = "arenstorf";
  static constexpr double t0 = 0.0, t1 = bench::arenstorf_period;
  static std::array<double, N> y0() { return {0.994, 0.0, 0.0, bench::arenstorf_vy0}; }
  template <class Y, class F>
  static void f(double, const Y& y, F& dy) {
    bench::arenstorf_rhs(&y[0], &dy[0]);
  }
};

// The particle chain of 256 masses (N = 512): its twelve vectors of one block fall on the same
// address modulo 4096 unless they are padded.
struct Chain {
  static constexpr int particles = 256;
  static constexpr int N = 2 * particles;
  static constexpr const char* name = "chain-256";
  static constexpr double t0 = 0.0, t1 = 100.0;
  static std::array<double, N> y0() {
    std::array<double, N> y{};
    const bench::Problem p = bench::chain(particles);
    std::copy(p.y0.begin(), p.y0.end(), y.begin());
    return y;
  }
  template <class Y, class F>
  static void f(double, const Y& y, F& dy) {
    bench::chain_rhs(particles, &y[0], &dy[0]);
  }
};

}  // namespace face_cost

namespace face_cost {

// The two builds of variants.cpp: with the project's flags, and without GCC's vectorisers.
enum class Build { vectorised, scalar };

// `steps` fixed steps of the twelve stages and the eighth-order update from t0 to t1, with the
// controller's arithmetic added to every step when `controlled`; returns a final component.
template <Build B, class P>
double bound(int steps, bool controlled);

// erk8::solve's steps in the smallest loop around the core's fixed-size trial step; returns the
// evaluations.
template <Build B, class P>
long core_loop_evaluations(double tol);

// erk8::solve on the std::array state: fixed-size storage for up to 8 components.
template <Build B, class P>
erk8::Result modern_solve(double tol);

// The same integration in an erk8::Stepper with the given storage policy; a final component.
template <Build B, class P, class Storage>
double modern_stepper(double tol);

}  // namespace face_cost
