// Compiled right-hand sides and their solves.
#include "compiled.hpp"

#include <pybind11/numpy.h>

#include <string>

#include <erk8/number_text.hpp>

namespace erk8py {

// The address ends up in either wide or f, and CompiledRightHandSide calls the one that is not
// null. The references taken to the array and to owner keep the parameters' memory and the code's
// owner alive as long as the Compiled.
Compiled compiled_of(std::uintptr_t address, py::handle params, py::handle owner, bool wide) {
  if (address == 0) throw py::value_error("the compiled function is a null pointer");
  Compiled c{wide ? nullptr : reinterpret_cast<erk8_rhs>(address),
             wide ? reinterpret_cast<WideRhs>(address) : nullptr, py::none(),
             py::reinterpret_borrow<py::object>(owner)};
  if (!params.is_none()) {
    // ensure returns an empty handle instead of throwing when the conversion fails, hence the test
    // of !a.
    auto a = py::array_t<double, py::array::c_style>::ensure(params);
    if (!a || a.ndim() > 2 || !a.writeable()) {
      throw py::type_error("params must be a writeable float64 array of 1 or 2 dimensions");
    }
    // Shape (5, 3) gives rows 5 and width 3, so user_data(2) is data + 6. Width 0 makes
    // user_data(row) the same pointer for every row.
    c.rows = a.ndim() == 2 ? static_cast<std::size_t>(a.shape(0)) : 1;
    c.width = a.ndim() == 2 ? static_cast<std::size_t>(a.shape(1)) : 0;
    c.data = a.mutable_data();
    c.params = std::move(a);
  }
  return c;
}

CompiledStop::CompiledStop(std::intptr_t value, double t)
    : std::runtime_error("The right-hand side returned " + std::to_string(value) + " at t = " +
                         erk8::detail::number(t) + " and so ended the integration.") {}

erk8::Result solve_compiled(const Compiled& fun, double t0, double t1, std::span<const double> y0,
                            const erk8::Options& options, bool release) {
  // Must be created on the thread that runs the solve: it records that thread as the watching one,
  // and rhs asks about it in its constructor.
  SignalWatch watch;
  const CompiledRightHandSide rhs(fun, 0, watch);
  const auto work = [&] { return erk8::solve(rhs, t0, t1, y0, options); };
  return run_watched(watch, release, work);
}

void bind_compiled(py::module_& m) {
  py::class_<Compiled>(m, "Compiled",
                       "A compiled right-hand side, as erk8.solve and erk8.ensemble make it.")
      .def(py::init(&compiled_of), py::arg("address"), py::arg("params"), py::arg("owner"),
           py::arg("wide"));
}

}  // namespace erk8py
