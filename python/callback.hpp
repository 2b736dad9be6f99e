// A Python callable f(t, y, *args) as the C++ face calls it: y goes in as a fresh NumPy array, the
// reals it returns come back checked. A Python exception in f propagates as
// pybind11::error_already_set through the C++ solver, which lets it pass untouched.
#pragma once

#include <pybind11/pybind11.h>

#include <span>
#include <string>
#include <vector>

#include "convert.hpp"

namespace erk8py {

class Callable {
 public:
  Callable(py::object f, py::tuple args, std::string name)
      : f_(std::move(f)), args_(std::move(args)), name_(std::move(name)) {}

  // f(t, y, *args) as a Python object.
  py::object operator()(double t, std::span<const double> y) const {
    const py::object time = py::reinterpret_steal<py::object>(PyFloat_FromDouble(t));
    if (!time) throw py::error_already_set();
    const py::object state = to_array(y);
    std::vector<PyObject*> argv{time.ptr(), state.ptr()};
    for (py::handle extra : args_) argv.push_back(extra.ptr());
    PyObject* value = PyObject_Vectorcall(f_.ptr(), argv.data(), argv.size(), nullptr);
    if (!value) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
  }

  const std::string& name() const { return name_; }
  const py::object& function() const { return f_; }

 private:
  py::object f_;
  py::tuple args_;
  std::string name_;
};

// The right-hand side for erk8::solve and erk8::Stepper.
class RightHandSide {
 public:
  explicit RightHandSide(Callable fun) : fun_(std::move(fun)) {}
  void operator()(double t, std::span<const double> y, std::span<double> dydt) const {
    read_values(fun_(t, y), dydt, fun_.name().c_str());
  }

 private:
  Callable fun_;
};

}  // namespace erk8py
