// Conversions between Python objects and the C++ face's values: real numbers in, NumPy arrays out.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <erk8/status.hpp>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace erk8py {

namespace py = pybind11;

// An argument taken as the Python object it is, shown as `ArrayLike` in signatures.
inline bool any_object(PyObject*) { return true; }
class ArrayLike : public py::object {
 public:
  PYBIND11_OBJECT_DEFAULT(ArrayLike, py::object, any_object)
};

// A real scalar or array-like as a contiguous float64 array; TypeError for anything that is not
// real numbers (strings, complex, objects, ragged sequences), saying that name must be noun.
py::array_t<double, py::array::c_style> real_array(py::handle value, const std::string& name,
                                                   const char* noun = "real numbers");

// Python's status convention: 0 for the end of the interval, 1 for a terminal event, -1 for
// every failure.
int status_code(erk8::Status status);

// The name of value's type, for messages.
std::string type_name(py::handle value);

// An integer (anything with __index__) from low to high, ValueError with the value as given
// outside them; and True or False. TypeError for other values.
std::int64_t integer(py::handle value, const std::string& name,
                     std::int64_t low = std::numeric_limits<std::int64_t>::min(),
                     std::int64_t high = std::numeric_limits<std::int64_t>::max());
bool flag(py::handle value, const std::string& name);

// A real scalar; TypeError for other values.
double real_scalar(py::handle value, const std::string& name);

// A 1-D sequence of reals (a scalar is one value when scalar_ok); ValueError for other shapes.
std::vector<double> real_vector(py::handle value, const std::string& name, bool scalar_ok);

// A fresh 1-D array holding values: Python never sees the solver's own storage.
py::array_t<double> to_array(std::span<const double> values);

// A fresh n x m array from m rows of n values each (row-major): column j is row j.
py::array_t<double> columns(std::span<const double> rows, std::size_t n);

// The n reals a callable returned, written into out; ValueError or TypeError naming the callable
// for a wrong shape or kind.
void read_values(py::handle value, std::span<double> out, const char* what);

}  // namespace erk8py

template <>
struct pybind11::detail::handle_type_name<erk8py::ArrayLike> {
  static constexpr auto name = const_name("ArrayLike");
};
