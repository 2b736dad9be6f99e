// A Python callable f(t, y, *args) as the C++ face calls it: y goes in as a NumPy array of its
// own, the reals it returns come back checked. A Python exception in f propagates as
// pybind11::error_already_set through the C++ solver, which lets it pass untouched.
#pragma once

#include <pybind11/pybind11.h>

#include <span>
#include <string>
#include <vector>

#include "convert.hpp"

namespace erk8py {

// Raises the exception of a signal that arrived since the last check, KeyboardInterrupt for
// Ctrl-C. The interpreter checks only while it runs Python code, which a callable implemented
// in C (a NumPy ufunc, a Numba or Cython function) never does. It costs a few nanoseconds.
inline void check_signals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

class Callable {
 public:
  Callable(py::object f, py::tuple args, std::string name)
      : f_(std::move(f)), args_(std::move(args)), name_(std::move(name)), argv_(2) {
    for (py::handle extra : args_) argv_.push_back(extra.ptr());
  }

  // f(t, y, *args) as a Python object, after a check for signals: so every long run through
  // Python callables (solve, Stepper.step, ensembles) answers Ctrl-C.
  py::object operator()(double t, std::span<const double> y) {
    check_signals();
    const py::object time = py::reinterpret_steal<py::object>(PyFloat_FromDouble(t));
    if (!time) throw py::error_already_set();
    argv_[0] = time.ptr();
    argv_[1] = state(y).ptr();
    PyObject* value = PyObject_Vectorcall(f_.ptr(), argv_.data(), argv_.size(), nullptr);
    if (!value) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
  }

  const std::string& name() const { return name_; }

 private:
  // The array that carries y into f. It is reused while nothing else refers to it after a call
  // (no name, view or buffer that f kept) and it is still n writeable doubles; otherwise a fresh
  // one is made. So f never sees the values change in an array it holds, and most calls make
  // no array at all.
  const py::object& state(std::span<const double> y) {
    if (state_ && Py_REFCNT(state_.ptr()) == 1 && py::isinstance<py::array_t<double>>(state_)) {
      auto a = py::reinterpret_borrow<py::array_t<double>>(state_);
      if (a.ndim() == 1 && static_cast<std::size_t>(a.shape(0)) == y.size() && a.writeable()) {
        auto out = a.mutable_unchecked<1>();
        for (std::size_t i = 0; i < y.size(); ++i) out(static_cast<py::ssize_t>(i)) = y[i];
        return state_;
      }
    }
    state_ = to_array(y);
    return state_;
  }

  py::object f_;
  py::tuple args_;
  std::string name_;
  std::vector<PyObject*> argv_;  // t, y, then args (borrowed from args_)
  py::object state_;
};

// The right-hand side for erk8::solve and erk8::Stepper.
class RightHandSide {
 public:
  explicit RightHandSide(Callable fun) : fun_(std::move(fun)) {}
  void operator()(double t, std::span<const double> y, std::span<double> dydt) {
    read_values(fun_(t, y), dydt, fun_.name().c_str());
  }

 private:
  Callable fun_;
};

}  // namespace erk8py
