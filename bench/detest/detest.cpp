// The DETEST problems in double, as the benchmark's solvers see them, and their references.
#include "detest/detest.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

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

References read_references(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  References refs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("problem", 0) == 0) continue;
    std::istringstream fields(line);
    std::string name, value;
    std::size_t index = 0;
    if (!(fields >> name >> index >> value) || index != refs[name].size()) {
      throw std::runtime_error(path + ": malformed line '" + line + "'");
    }
    refs[name].push_back(std::stod(value));
  }
  return refs;
}

double scaled_error(const std::vector<double>& y, const std::vector<double>& ref) {
  double largest = 0.0;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    const double e = std::fabs(y[i] - ref[i]) / (1.0 + std::fabs(ref[i]));
    if (std::isnan(e)) return e;
    largest = std::max(largest, e);
  }
  return largest;
}

}  // namespace bench::detest
