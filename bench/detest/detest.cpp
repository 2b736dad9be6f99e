// The DETEST problems in double, as the benchmark's solvers see them.
#include "detest/detest.hpp"

namespace bench::detest {

namespace {

// Each problem's right-hand side behind the benchmark's function pointer: the index selects the
// equations, which the pointer cannot capture.
template <std::size_t K>
void rhs_of(const Problem&, double t, const double* y, double* f) {
  static const auto rhs = equations<double>()[K].rhs;
  rhs(t, y, f);
}

template <std::size_t... K>
std::vector<Problem> all(std::index_sequence<K...>) {
  const std::vector<Equations<double>> eqs = equations<double>();
  return {Problem{eqs[K].name, 0.0, t_end, eqs[K].y0, 0, rhs_of<K>}...};
}

}  // namespace

std::vector<Problem> problems() { return all(std::make_index_sequence<25>()); }

}  // namespace bench::detest
