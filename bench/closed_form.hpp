// Initial value problems whose solution is known in closed form, in any number type T: the
// harmonic oscillator, Kepler's two-body orbit of a given eccentricity (Kepler's equation solved
// in T) and y' = -2 t y^2. The extended-precision tests and bench/precision measure the achieved
// error against them.
#pragma once

#include <quadmath.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace bench::closed_form {

// sin, cos and sqrt for the built-in types and __float128; Boost.Multiprecision's and other
// user types bring theirs, found by argument-dependent lookup.
using std::cos;
using std::sin;
using std::sqrt;
inline __float128 cos(__float128 x) { return cosq(x); }
inline __float128 sin(__float128 x) { return sinq(x); }
inline __float128 sqrt(__float128 x) { return sqrtq(x); }

// A problem: its right-hand side, interval, initial value and solution at any t.
template <class T>
struct Problem {
  std::string name;
  T t0;
  T t1;
  void (*rhs)(const Problem& p, T t, std::span<const T> y, std::span<T> dydt);
  std::vector<T> (*solution)(const Problem& p, T t);
  T parameter;  // the eccentricity of the Kepler orbit; unused by the others
  std::vector<T> y0() const { return solution(*this, t0); }
};

// y1' = y2, y2' = -y1 with y(0) = (1, 0): y(t) = (cos t, -sin t).
template <class T>
Problem<T> harmonic(T t1) {
  return {"harmonic", T(0), t1,
          [](const Problem<T>&, T, std::span<const T> y, std::span<T> dydt) {
            dydt[0] = y[1];
            dydt[1] = -y[0];
          },
          [](const Problem<T>&, T t) { return std::vector<T>{cos(t), -sin(t)}; }, T(0)};
}

// y' = -2 t y^2 with y(0) = 1: y(t) = 1 / (1 + t^2).
template <class T>
Problem<T> rational(T t1) {
  return {"rational", T(0), t1,
          [](const Problem<T>&, T t, std::span<const T> y, std::span<T> dydt) {
            dydt[0] = -2 * t * y[0] * y[0];
          },
          [](const Problem<T>&, T t) { return std::vector<T>{1 / (1 + t * t)}; }, T(0)};
}

// The eccentric anomaly E with E - e sin E = m: Newton's iteration kept inside the bracket
// [m - e, m + e], which holds the root since |E - m| = e |sin E| <= e; a step that would leave
// it bisects instead. Ends when an iterate repeats, or after 200 iterations (a last-place cycle).
template <class T>
T eccentric_anomaly(T m, T e) {
  T low = m - e;
  T high = m + e;
  T x = m;
  for (int i = 0; i < 200; ++i) {
    const T f = x - e * sin(x) - m;
    (f < 0 ? low : high) = x;
    T next = x - f / (1 - e * cos(x));
    if (!(next > low && next < high)) next = (low + high) / 2;
    if (next == x) break;
    x = next;
  }
  return x;
}

// Kepler's problem q'' = -q / |q|^3 in the plane, the state (x, y, x', y'), on the orbit of
// semi-major axis 1 and eccentricity e that passes its pericentre at t = 0 (period 2 pi, the
// apocentre at t = pi), from t0 to t1.
template <class T>
std::vector<T> kepler_solution(const Problem<T>& p, T t) {
  const T e = p.parameter;
  const T anomaly = eccentric_anomaly(t, e);
  const T c = cos(anomaly);
  const T s = sin(anomaly);
  const T minor = sqrt(1 - e * e);
  const T rate = 1 / (1 - e * c);  // dE/dt
  return {c - e, minor * s, -s * rate, minor * c * rate};
}

template <class T>
Problem<T> kepler(T e, T t0, T t1) {
  return {"kepler", t0, t1,
          [](const Problem<T>&, T, std::span<const T> y, std::span<T> dydt) {
            const T rsq = y[0] * y[0] + y[1] * y[1];
            const T r3 = rsq * sqrt(rsq);
            dydt[0] = y[2];
            dydt[1] = y[3];
            dydt[2] = -y[0] / r3;
            dydt[3] = -y[1] / r3;
          },
          kepler_solution<T>, e};
}

// max_i |y_i - exact_i| / max_i |exact_i|
template <class T>
T relative_error(std::span<const T> y, std::span<const T> exact) {
  T diff = 0;
  T size = 0;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    const T d = y[i] > exact[i] ? y[i] - exact[i] : exact[i] - y[i];
    if (d != d) return d;  // a broken solve is never hidden
    if (d > diff) diff = d;
    const T a = exact[i] < 0 ? -exact[i] : exact[i];
    if (a > size) size = a;
  }
  return diff / size;
}

}  // namespace bench::closed_form
