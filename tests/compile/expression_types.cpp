// Every face of the modern face in number types with expression templates as Boost gives them
// (cpp_dec_float_50; cpp_bin_float at 50 digits with et_on), compiled only: an expression that
// reached a template as its T would not compile. tests/test_precision.cpp runs mpfr_float_50.
#include <erk8/erk8.hpp>

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <boost/multiprecision/cpp_dec_float.hpp>

#include <span>
#include <vector>

template <class T>
void every_face() {
  const auto rhs = [](T, std::span<const T> y, std::span<T> dydt) { dydt[0] = -y[0] * y[0]; };
  erk8::BasicOptions<T> o;
  o.dense_output = true;
  o.t_eval = {T(1) / 2};
  erk8::BasicEvent<T> e;
  e.g = [](T, std::span<const T> y) { return y[0] - T(1) / 2; };
  e.action = [](T, std::span<T> y) {
    y[0] = y[0] / 2;
    return erk8::Action::proceed;
  };
  o.events = {e};
  o.observer = [](const erk8::BasicStepView<T>& step) {
    return step.dense()(step.t_end(), 0) > 0 ? erk8::Observe::proceed : erk8::Observe::stop;
  };
  const erk8::BasicResult<T> r = erk8::solve(rhs, 0, 2, {T(1)}, o);
  (void)(*r.solution)(r.t / 2, 0);
  erk8::Stepper stepper(rhs, T(0), T(2), std::vector<T>{T(1)}, erk8::BasicStepOptions<T>(o));
  stepper.step();
  (void)stepper.dense()(stepper.t() / 2);
  const auto member = [&](std::size_t) {
    return erk8::Member<decltype(rhs), T>{rhs, T(0), T(1), {T(1)}, {}};
  };
  (void)erk8::ensemble(2, member, {});
}

int main() {
  every_face<boost::multiprecision::cpp_dec_float_50>();
  every_face<boost::multiprecision::number<boost::multiprecision::cpp_bin_float<50>,
                                           boost::multiprecision::et_on>>();
}
