// Conversions between Python objects and the C++ face's values. Callables' results take a fast
// path for the common cases: a list or tuple of floats, a float64 array of the right shape.
#include "convert.hpp"

#include <algorithm>

namespace erk8py {

namespace {

// Follows Python's tuple notation: no dimensions give "()", one of length 3 gives "(3,)" and two
// give "(2, 3)".
std::string shape_text(const py::array& a) {
  std::string text = "(";
  for (py::ssize_t k = 0; k < a.ndim(); ++k) {
    text += std::to_string(a.shape(k)) + (a.ndim() == 1 || k + 1 < a.ndim() ? "," : "");
    if (k + 1 < a.ndim()) text += " ";
  }
  return text + ")";
}

// "1 value, as y0 has 1 component" or "n values, one per component of y0".
std::string values_text(std::size_t n) {
  if (n == 1) return "1 value, as y0 has 1 component";
  return std::to_string(n) + " values, one per component of y0";
}

// The sequence must be a list or tuple of at least out.size() items, as the item access is
// unchecked. At the first item that is not a float, as in [1.0, 2], it returns false with out
// partly written; read_values then goes on to its general path.
bool read_floats(py::handle sequence, std::span<double> out) {
  PyObject** items = PySequence_Fast_ITEMS(sequence.ptr());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!PyFloat_Check(items[i])) return false;
    out[i] = PyFloat_AS_DOUBLE(items[i]);
  }
  return true;
}

}  // namespace

int status_code(erk8::Status status) {
  if (status == erk8::Status::event) return 1;
  return erk8::succeeded(status) ? 0 : -1;
}

std::string type_name(py::handle value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

// Takes whatever offers __index__, NumPy integers included, so 3.0 is refused with a TypeError.
// Both bounds are inclusive.
std::int64_t integer(py::handle value, const std::string& name, std::int64_t low,
                     std::int64_t high) {
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) {
    PyErr_Clear();
    throw py::type_error(name + " must be an integer, not " + type_name(value));
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  // -1 is a valid value as well as the error mark, so only a pending exception tells them apart.
  // An int too large for long long, such as 2**70, also gives -1 but sets overflow instead, which
  // the next test needs to see.
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0 || v < low || v > high) {
    throw py::value_error(name + " = " + std::string(py::str(index)) + ": must lie in [" +
                          std::to_string(low) + ", " + std::to_string(high) + "]");
  }
  return v;
}

// NumPy's bool is not a subclass of Python's and needs its own test. The integers 0 and 1 are
// refused.
bool flag(py::handle value, const std::string& name) {
  const py::object numpy_bool = py::module_::import("numpy").attr("bool_");
  if (!PyBool_Check(value.ptr()) && !py::isinstance(value, numpy_bool)) {
    throw py::type_error(name + " must be True or False, not " + type_name(value));
  }
  return PyObject_IsTrue(value.ptr()) == 1;
}

// The dtype is checked before the conversion because forcecast would accept too much, for example
// dropping the imaginary part of complex values. The result may share memory with value, so the
// callers here copy from it.
py::array_t<double, py::array::c_style> real_array(py::handle value, const std::string& name,
                                                   const char* noun) {
  const py::array any = py::array::ensure(value);
  if (!any) throw py::type_error(name + " must be " + noun + ", not " + type_name(value));
  const char kind = any.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::type_error(name + " must be " + noun + ", not an array of dtype " +
                         std::string(py::str(any.dtype())));
  }
  return py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(any);
}

double real_scalar(py::handle value, const std::string& name) {
  const auto a = real_array(value, name, "a real number");
  if (a.ndim() != 0) throw py::type_error(name + " must be a real number, not an array of shape " +
                                          shape_text(a));
  return *a.data();
}

// A scalar allowed by scalar_ok becomes a vector of one element, since a 0-dimensional array has
// size 1. The C-ordered array from real_array makes the pointer range contiguous even for a
// strided slice.
std::vector<double> real_vector(py::handle value, const std::string& name, bool scalar_ok) {
  const auto a = real_array(value, name);
  if (!(a.ndim() == 1 || (scalar_ok && a.ndim() == 0))) {
    throw py::value_error(name + " must be " + (scalar_ok ? "a real number or " : "") +
                          "1-dimensional; it has shape " + shape_text(a));
  }
  return std::vector<double>(a.data(), a.data() + a.size());
}

py::array_t<double> to_array(std::span<const double> values) {
  py::array_t<double> a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

// Transposes states stored one after another into one column each: n = 2 and rows 1, 2, 3, 4, 5, 6
// give m = 3 and [[1, 3, 5], [2, 4, 6]]. With n = 0 the division is avoided and the array is 0 by
// 0.
py::array_t<double> columns(std::span<const double> rows, std::size_t n) {
  const std::size_t m = n == 0 ? 0 : rows.size() / n;
  py::array_t<double> a({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(m)});
  auto out = a.mutable_unchecked<2>();
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t i = 0; i < n; ++i) out(i, j) = rows[j * n + i];
  }
  return a;
}

void read_values(py::handle value, std::span<double> out, const char* what) {
  const bool sequence = PyList_CheckExact(value.ptr()) || PyTuple_CheckExact(value.ptr());
  // A wrong length is not reported here but falls through to the general path, which words the
  // error.
  if (sequence && static_cast<std::size_t>(PySequence_Fast_GET_SIZE(value.ptr())) == out.size() &&
      read_floats(value, out)) {
    return;
  }
  // This matches the dtype but not the memory layout; the unchecked accessor follows the strides,
  // so a slice or reversed view is read without a temporary array.
  if (py::isinstance<py::array_t<double>>(value)) {
    const auto a = py::reinterpret_borrow<py::array_t<double>>(value);
    if (a.ndim() == 1 && static_cast<std::size_t>(a.shape(0)) == out.size()) {
      const auto in = a.unchecked<1>();
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = in(static_cast<py::ssize_t>(i));
      return;
    }
  }
  if (value.is_none()) {
    throw py::type_error(std::string(what) + " returned None: it must return the derivative, " +
                         values_text(out.size()) + " (is its return statement missing?)");
  }
  // Lists with integers and arrays of other real dtypes arrive here. A bare number is refused even
  // when out has one element, as its shape is "()" and not "(1,)".
  const auto a = real_array(value, "the value returned by " + std::string(what));
  if (a.ndim() != 1 || static_cast<std::size_t>(a.shape(0)) != out.size()) {
    throw py::value_error(std::string(what) + " must return " + values_text(out.size()) +
                          "; it returned shape " + shape_text(a));
  }
  std::copy(a.data(), a.data() + out.size(), out.begin());
}

}  // namespace erk8py
