// The guide's number types: the same solve in __float128 and in cpp_bin_float_50, the number
// type deduced from y0, with the options and the result of that type.
#include <erk8/erk8.hpp>
#include <erk8/quad.hpp>

#include <boost/multiprecision/cpp_bin_float.hpp>

#include <cstdio>
#include <span>
#include <vector>

// [number_types]
// y'' = -y from (0, 1): y0(t) = sin t.
template <class T>
void oscillator(T, std::span<const T> y, std::span<T> dydt) {
  dydt[0] = y[1];
  dydt[1] = -y[0];
}

template <class T>
erk8::BasicResult<T> oscillator_to_1(T tolerance) {
  erk8::BasicOptions<T> options;  // uround and the default tolerances follow T
  options.rtol = options.atol = tolerance;
  return erk8::solve(oscillator<T>, 0.0, 1.0, std::vector<T>{T(0), T(1)}, options);
}
// [number_types]

int main() {
  const erk8::BasicResult<__float128> quad = oscillator_to_1(strtoflt128("1e-28", nullptr));
  std::printf("__float128: error %.1e after %lld evaluations\n",
              static_cast<double>(fabsq(quad.y[0] - sinq(1))),
              static_cast<long long>(quad.counts.nfev));
  using Bin50 = boost::multiprecision::cpp_bin_float_50;
  const erk8::BasicResult<Bin50> wide = oscillator_to_1(Bin50("1e-40"));
  std::printf("cpp_bin_float_50: error %.1e after %lld evaluations\n",
              static_cast<double>(abs(wide.y[0] - sin(Bin50(1)))),
              static_cast<long long>(wide.counts.nfev));
}
