// DETEST, the non-stiff test set: the 25 problems of classes A (single equations), B (small
// systems), C (larger systems), D (orbit equations) and E (second-order equations), each on
// [0, 20], from their published definitions. The right-hand sides and the closed-form solutions
// are templates on the number type, so that the reference generator and the closed forms run in
// 50 digits on exactly the equations the solvers see in double; every constant is a double.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "problems.hpp"

namespace bench::detest {

constexpr double t_end = 20.0;

// Class D: Kepler orbits of eccentricity e, starting at the pericentre.
template <class T>
void orbit_rhs(const T* y, T* f) {
  using std::sqrt;
  const T r2 = y[0] * y[0] + y[1] * y[1];
  const T r3 = r2 * sqrt(r2);
  f[0] = y[2];
  f[1] = y[3];
  f[2] = -y[0] / r3;
  f[3] = -y[1] / r3;
}

// The orbit at t through the pericentre state (x0, 0, 0, v0) that the solvers start from, in
// the precision of T: e = x0 v0^2 - 1, a = x0 / (1 - e), the eccentric anomaly u from Kepler's
// equation u - e sin u = n t (Newton's method), n = a^(-3/2).
template <class T>
std::vector<T> orbit_exact(double x0, double v0, const T& t) {
  using std::cos;
  using std::sin;
  using std::sqrt;
  const T e = T(x0) * T(v0) * T(v0) - 1;
  const T a = T(x0) / (1 - e);
  const T n = 1 / (a * sqrt(a));
  T u = n * t;
  for (int k = 0; k < 100; ++k) u = u - (u - e * sin(u) - n * t) / (1 - e * cos(u));
  const T root = sqrt(1 - e * e);
  const T d = 1 - e * cos(u);
  return {a * (cos(u) - e), a * root * sin(u), -a * n * sin(u) / d, a * n * root * cos(u) / d};
}

// The pericentre speed of the orbit of eccentricity e and major semi-axis 1, as a double.
inline double pericentre_speed(double e) { return std::sqrt((1.0 + e) / (1.0 - e)); }

// A linear chain y_i' = y_{i-1} - 2 y_i + y_{i+1} of n components (C3 and C4), y_0 = y_{n+1} = 0.
template <int n, class T>
void linear_chain_rhs(const T* y, T* f) {
  for (int i = 0; i < n; ++i) {
    f[i] = -2.0 * y[i] + (i > 0 ? y[i - 1] : T(0)) + (i < n - 1 ? y[i + 1] : T(0));
  }
}

// The first of n unit vectors, the chains' initial state.
inline std::vector<double> unit_vector(int n) {
  std::vector<double> y(n, 0.0);
  y[0] = 1.0;
  return y;
}

// The chain from the first unit vector: its modes sin(i k pi / (n + 1)) decay with
// -2 + 2 cos(k pi / (n + 1)).
template <class T>
std::vector<T> linear_chain_exact(int n, const T& t) {
  using std::cos;
  using std::exp;
  using std::sin;
  const T pi = T(4) * atan(T(1));
  std::vector<T> y(n, T(0));
  for (int k = 1; k <= n; ++k) {
    const T angle = T(k) * pi / T(n + 1);
    const T weight = T(2) / T(n + 1) * sin(angle) * exp((T(2) * cos(angle) - T(2)) * t);
    for (int i = 1; i <= n; ++i) y[i - 1] += weight * sin(T(i) * angle);
  }
  return y;
}

// C5: the five outer planets in heliocentric coordinates (positions, then velocities; lengths in
// astronomical units, the time unit 100 days, so that the gravitational constant is k^2 = 2.959...
// and not the 2.959...e-4 of a unit of one day, under which the velocities given would exceed
// escape speed: the vis-viva semi-major axes they give are those of the five planets, see
// bench/detest/check_references.py).
constexpr double c5_gravity = 2.95912208286;
constexpr double c5_sun = 1.00000597682;
constexpr double c5_masses[5] = {0.000954786104043, 0.000285583733151, 0.0000437273164546,
                                 0.0000517759138449, 0.00000277777777778};
template <class T>
void planets_rhs(const T* y, T* f) {
  using std::sqrt;
  for (int i = 0; i < 15; ++i) f[i] = y[15 + i];
  T r3[5];
  for (int i = 0; i < 5; ++i) {
    const T* p = y + 3 * i;
    const T r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    r3[i] = r2 * sqrt(r2);
  }
  for (int i = 0; i < 5; ++i) {
    const T* p = y + 3 * i;
    for (int c = 0; c < 3; ++c) {
      T sum = -(c5_sun + c5_masses[i]) * p[c] / r3[i];
      for (int j = 0; j < 5; ++j) {
        if (j == i) continue;
        const T* q = y + 3 * j;
        const T dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        const T d2 = dx * dx + dy * dy + dz * dz;
        sum += c5_masses[j] * ((q[c] - p[c]) / (d2 * sqrt(d2)) - q[c] / r3[j]);
      }
      f[15 + i * 3 + c] = c5_gravity * sum;
    }
  }
}

// One problem for the number type T: f(t, y) and, where one exists, the solution at t.
template <class T>
struct Equations {
  std::string name;
  std::vector<double> y0;
  void (*rhs)(const T& t, const T* y, T* f);
  std::vector<T> (*exact)(const T& t);  // nullptr: the reference comes from a 50-digit run
};

template <class T>
std::vector<Equations<T>> equations() {
  using std::cos;
  using std::exp;
  using std::log;
  using std::sin;
  using std::sqrt;
  using V = std::vector<T>;
  using std::cosh;
  using std::tanh;
  return {
      {"A1", {1.0}, [](const T&, const T* y, T* f) { f[0] = -y[0]; },
       [](const T& t) { return V{exp(-t)}; }},
      {"A2", {1.0}, [](const T&, const T* y, T* f) { f[0] = -0.5 * y[0] * y[0] * y[0]; },
       [](const T& t) { return V{1.0 / sqrt(t + 1.0)}; }},
      {"A3", {1.0}, [](const T& t, const T* y, T* f) { f[0] = y[0] * cos(t); },
       [](const T& t) { return V{exp(sin(t))}; }},
      {"A4", {1.0}, [](const T&, const T* y, T* f) { f[0] = 0.25 * y[0] * (1.0 - 0.05 * y[0]); },
       [](const T& t) {
         const T k = 1 / T(0.05);  // 20 as the double 0.05 gives it
         return V{k / (1 + (k - 1) * exp(-0.25 * t))};
       }},
      {"A5", {4.0}, [](const T& t, const T* y, T* f) { f[0] = (y[0] - t) / (y[0] + t); },
       nullptr},
      {"B1", {1.0, 3.0},
       [](const T&, const T* y, T* f) {
         f[0] = 2.0 * (y[0] - y[0] * y[1]);
         f[1] = -(y[1] - y[0] * y[1]);
       },
       nullptr},
      {"B2", {2.0, 0.0, 1.0},
       [](const T&, const T* y, T* f) {
         f[0] = -y[0] + y[1];
         f[1] = y[0] - 2.0 * y[1] + y[2];
         f[2] = y[1] - y[2];
       },
       [](const T& t) {
         const T a = 0.5 * exp(-t), b = 0.5 * exp(-3.0 * t);
         return V{1.0 + a + b, 1.0 - 2.0 * b, 1.0 - a + b};
       }},
      {"B3", {1.0, 0.0, 0.0},
       [](const T&, const T* y, T* f) {
         f[0] = -y[0];
         f[1] = y[0] - y[1] * y[1];
         f[2] = y[1] * y[1];
       },
       nullptr},
      {"B4", {3.0, 0.0, 0.0},
       [](const T&, const T* y, T* f) {
         const T r = sqrt(y[0] * y[0] + y[1] * y[1]);
         f[0] = -y[1] - y[0] * y[2] / r;
         f[1] = y[0] - y[1] * y[2] / r;
         f[2] = y[0] / r;
       },
       [](const T& t) {
         const T r = 2.0 + cos(t);
         return V{r * cos(t), r * sin(t), sin(t)};
       }},
      {"B5", {0.0, 1.0, 1.0},
       [](const T&, const T* y, T* f) {
         f[0] = y[1] * y[2];
         f[1] = -y[0] * y[2];
         f[2] = -0.51 * y[0] * y[1];
       },
       nullptr},
      {"C1", unit_vector(10),
       [](const T&, const T* y, T* f) {
         f[0] = -y[0];
         for (int i = 1; i < 9; ++i) f[i] = y[i - 1] - y[i];
         f[9] = y[8];
       },
       [](const T& t) {
         V y(10, T(0));
         T term = exp(-t), sum = 0;
         for (int i = 0; i < 9; ++i) {
           y[i] = term;
           sum += term;
           term = term * t / T(i + 1);
         }
         y[9] = 1.0 - sum;
         return y;
       }},
      {"C2", unit_vector(10),
       [](const T&, const T* y, T* f) {
         f[0] = -y[0];
         for (int i = 1; i < 9; ++i) f[i] = double(i) * y[i - 1] - double(i + 1) * y[i];
         f[9] = 9.0 * y[8];
       },
       [](const T& t) {
         V y(10, T(0));
         const T s = exp(-t);
         T power = 1;
         for (int i = 0; i < 9; ++i) {
           y[i] = s * power;
           power = power * (1.0 - s);
         }
         y[9] = power;
         return y;
       }},
      {"C3", unit_vector(10), [](const T&, const T* y, T* f) { linear_chain_rhs<10>(y, f); },
       [](const T& t) { return linear_chain_exact<T>(10, t); }},
      {"C4", unit_vector(51), [](const T&, const T* y, T* f) { linear_chain_rhs<51>(y, f); },
       [](const T& t) { return linear_chain_exact<T>(51, t); }},
      {"C5",
       {3.42947415189, 3.35386959711, 1.35494901715, 6.64145542550, 5.97156957878, 2.18231499728,
        11.2630437207, 14.6952576794, 6.27960525067, -30.1552268759, 1.65699966404,
        1.43785752721, -21.1238353380, 28.4465098142, 15.3882659679, -0.557160570446,
        0.505696783289, 0.230578543901, -0.415570776342, 0.365682722812, 0.169143213293,
        -0.325325669158, 0.189706021964, 0.0877265322780, -0.0240476254170, -0.287659532608,
        -0.117219543175, -0.176860753121, -0.216393453025, -0.0148647893090},
       [](const T&, const T* y, T* f) { planets_rhs(y, f); }, nullptr},
      {"D1", {0.9, 0.0, 0.0, pericentre_speed(0.1)},
       [](const T&, const T* y, T* f) { orbit_rhs(y, f); },
       [](const T& t) { return orbit_exact(0.9, pericentre_speed(0.1), t); }},
      {"D2", {0.7, 0.0, 0.0, pericentre_speed(0.3)},
       [](const T&, const T* y, T* f) { orbit_rhs(y, f); },
       [](const T& t) { return orbit_exact(0.7, pericentre_speed(0.3), t); }},
      {"D3", {0.5, 0.0, 0.0, pericentre_speed(0.5)},
       [](const T&, const T* y, T* f) { orbit_rhs(y, f); },
       [](const T& t) { return orbit_exact(0.5, pericentre_speed(0.5), t); }},
      {"D4", {0.3, 0.0, 0.0, pericentre_speed(0.7)},
       [](const T&, const T* y, T* f) { orbit_rhs(y, f); },
       [](const T& t) { return orbit_exact(0.3, pericentre_speed(0.7), t); }},
      {"D5", {0.1, 0.0, 0.0, pericentre_speed(0.9)},
       [](const T&, const T* y, T* f) { orbit_rhs(y, f); },
       [](const T& t) { return orbit_exact(0.1, pericentre_speed(0.9), t); }},
      {"E1", {0.6713967071418030, 0.09540051444747446},
       [](const T& t, const T* y, T* f) {
         const T x = t + 1.0;
         f[0] = y[1];
         f[1] = -(y[1] / x + (1.0 - 0.25 / (x * x)) * y[0]);
       },
       [](const T& t) {
         // y = (alpha sin x + beta cos x) / sqrt(x), x = t + 1, through the double y0 at x = 1.
         const T y0 = 0.6713967071418030, y1 = 0.09540051444747446, s = sin(T(1)), c = cos(T(1));
         const T alpha = s * y0 + c * (y1 + 0.5 * y0), beta = c * y0 - s * (y1 + 0.5 * y0);
         const T x = t + 1.0, root = sqrt(x);
         const T w = alpha * sin(x) + beta * cos(x);
         return V{w / root, (alpha * cos(x) - beta * sin(x)) / root - 0.5 * w / (x * root)};
       }},
      {"E2", {2.0, 0.0},
       [](const T&, const T* y, T* f) {
         f[0] = y[1];
         f[1] = (1.0 - y[0] * y[0]) * y[1] - y[0];
       },
       nullptr},
      {"E3", {0.0, 0.0},
       [](const T& t, const T* y, T* f) {
         f[0] = y[1];
         f[1] = y[0] * y[0] * y[0] / 6.0 - y[0] + 2.0 * sin(2.78535 * t);
       },
       nullptr},
      {"E4", {30.0, 0.0},
       [](const T&, const T* y, T* f) {
         f[0] = y[1];
         f[1] = 0.032 - 0.4 * y[1] * y[1];
       },
       [](const T& t) {
         const T rate = sqrt(T(0.032) * T(0.4));
         return V{30.0 + log(cosh(rate * t)) / T(0.4), sqrt(T(0.032) / T(0.4)) * tanh(rate * t)};
       }},
      {"E5", {0.0, 0.0},
       [](const T& t, const T* y, T* f) {
         f[0] = y[1];
         f[1] = sqrt(1.0 + y[1] * y[1]) / (25.0 - t);
       },
       [](const T& t) {
         const T ratio = 25.0 / (25.0 - t);
         return V{0.5 * (25.0 * log(ratio) - t + t * t / 50.0), 0.5 * (ratio - 1.0 / ratio)};
       }},
  };
}

// The problems in double as the benchmark's solvers see them.
std::vector<Problem> problems();

// The references at t = 20 by problem name, from reference.tsv (detest_reference writes it).
using References = std::map<std::string, std::vector<double>>;
References read_references(const std::string& path);

// The achieved error of y against ref: max_i |y_i - ref_i| / (1 + |ref_i|), the error in the
// controller's weights when rtol = atol; NaN if any component is NaN.
double scaled_error(const std::vector<double>& y, const std::vector<double>& ref);

}  // namespace bench::detest
