// erk8.ensemble: many members of one right-hand side through the C++ ensemble. A compiled
// function's members run on all the threads asked for without the GIL; a Python callable's one
// after the other on the calling thread, holding it.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <erk8/options.hpp>

#include "callback.hpp"
#include "compiled.hpp"

namespace erk8py {

// Member i starts at the row y0s[i]. A Python fun gets params[i] (when params is not None)
// before args; a compiled one has its parameters in it. Returns the members' results as a dict
// of arrays (the fields of the package's EnsembleResult).
py::dict ensemble_of(py::handle fun, double t0, double t1,
                     const py::array_t<double, py::array::c_style>& y0s, py::handle params,
                     const py::tuple& args, const erk8::Options& options, unsigned threads,
                     py::handle progress);

}  // namespace erk8py
