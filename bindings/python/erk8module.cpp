// The Python module erk8: solve(), Solution and Stepper over the C++ modern face, with the
// conventions of Python's ODE solvers (t_span, y of shape (n, m), status 0 / 1 / -1). It only
// translates types and errors; every number comes from the C++ face.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <erk8/erk8.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "callback.hpp"
#include "compiled.hpp"
#include "convert.hpp"
#include "ensemble.hpp"

namespace erk8py {

namespace {

using namespace pybind11::literals;

struct Interval {
  double t0;
  double t1;
};

Interval interval_of(py::handle t_span) {
  const std::vector<double> ends = real_vector(t_span, "t_span", false);
  if (ends.size() != 2) {
    throw py::value_error("t_span must hold 2 values (t0, t1); it holds " +
                          std::to_string(ends.size()));
  }
  return {ends[0], ends[1]};
}

py::tuple tuple_of(py::handle args) {
  if (!PySequence_Check(args.ptr())) {
    throw py::type_error("args must be a tuple of extra arguments for fun, not " +
                         type_name(args));
  }
  return py::tuple(py::reinterpret_borrow<py::object>(args));
}

Callable callable(py::handle f, const py::tuple& args, const char* name) {
  if (!PyCallable_Check(f.ptr())) throw py::type_error(std::string(name) + " must be callable");
  return Callable(py::reinterpret_borrow<py::object>(f), args, name);
}

// An event's action(t, y): returns the new state, or None to leave it.
std::function<erk8::Action(double, std::span<double>)> action_of(py::handle action) {
  Callable act = callable(action, py::tuple(), "event.action");
  return [act](double t, std::span<double> y) mutable {
    const py::object state = act(t, y);
    if (!state.is_none()) read_values(state, y, "event.action");
    return erk8::Action::proceed;
  };
}

// Python event functions g(t, y, *args) with the optional attributes `terminal` (True, or the
// number of occurrences that ends the run), `direction` (> 0 rising, < 0 falling, 0 either) and
// `action` (action(t, y) returns the state after the event, or None).
std::vector<erk8::Event> events_of(py::handle events, const py::tuple& args) {
  std::vector<py::handle> functions;
  if (PyCallable_Check(events.ptr())) {
    functions.push_back(events);
  } else {
    if (!PySequence_Check(events.ptr())) {
      throw py::type_error("events must be a callable or a sequence of callables, not " +
                           type_name(events));
    }
    for (py::handle e : events) functions.push_back(e);
  }
  std::vector<erk8::Event> list;
  for (py::handle e : functions) {
    erk8::Event event;
    Callable g = callable(e, args, "event");
    event.g = [g](double t, std::span<const double> y) mutable {
      return real_scalar(g(t, y), "the value of an event");
    };
    const py::object terminal = py::getattr(e, "terminal", py::bool_(false));
    event.stop_after = PyBool_Check(terminal.ptr())
                           ? (terminal.ptr() == Py_True ? 1 : 0)
                           : static_cast<int>(integer(terminal, "event.terminal", 0, INT_MAX));
    const double direction = real_scalar(py::getattr(e, "direction", py::float_(0.0)),
                                         "event.direction");
    if (std::isnan(direction)) {
      throw py::value_error("event.direction = nan: must be > 0 (rising), < 0 (falling) or 0");
    }
    event.direction = direction > 0.0   ? erk8::Direction::rising
                      : direction < 0.0 ? erk8::Direction::falling
                                        : erk8::Direction::either;
    const py::object action = py::getattr(e, "action", py::none());
    if (!action.is_none()) event.action = action_of(action);
    list.push_back(std::move(event));
  }
  return list;
}

// The points of each event: t_events[k] of shape (m,), y_events[k] of shape (m, n).
void events_into(const std::vector<erk8::EventHits>& hits, std::size_t n, py::object& t_events,
                 py::object& y_events) {
  py::list times;
  py::list states;
  for (const erk8::EventHits& h : hits) {
    times.append(to_array(h.t));
    py::array_t<double> rows({static_cast<py::ssize_t>(h.size()), static_cast<py::ssize_t>(n)});
    std::copy(h.y.begin(), h.y.end(), rows.mutable_data());
    states.append(rows);
  }
  t_events = times;
  y_events = states;
}

// The settings both solve and Stepper take. The controller's settings beyond them come as
// keywords named as in the C++ face's Options.
erk8::Options options_of(py::handle rtol, py::handle atol, py::handle first_step, double max_step,
                         std::int64_t max_steps, const py::kwargs& extra) {
  erk8::Options o;
  o.rtol = real_vector(rtol, "rtol", true);
  o.atol = real_vector(atol, "atol", true);
  if (!first_step.is_none()) o.first_step = real_scalar(first_step, "first_step");
  // inf keeps the C++ default, the length of the interval; a step never exceeds it anyway.
  if (!std::isinf(max_step) || max_step < 0.0) o.max_step = max_step;
  o.max_steps = max_steps;
  for (const auto& [key, value] : extra) {
    const std::string name = py::str(key);
    if (name == "safety") o.safety = real_scalar(value, name);
    else if (name == "min_step_ratio") o.min_step_ratio = real_scalar(value, name);
    else if (name == "max_step_ratio") o.max_step_ratio = real_scalar(value, name);
    else if (name == "beta") o.beta = real_scalar(value, name);
    else if (name == "uround") o.uround = real_scalar(value, name);
    else if (name == "stiffness_period") o.stiffness_period = integer(value, name);
    else if (name == "stop_when_stiff") o.stop_when_stiff = flag(value, name);
    else if (name == "guarded_error") o.guarded_error = flag(value, name);
    else throw py::type_error("unexpected keyword argument '" + name + "'");
  }
  return o;
}

// Values at the scalar t as shape (n,), at a 1-D array of k times as shape (n, k). Dense is an
// erk8::Solution or erk8::DenseStep; a time outside its range raises ValueError.
template <class Dense>
py::array_t<double> evaluate(const Dense& dense, py::handle t, std::size_t n) {
  const auto times = real_array(t, "t");
  try {
    if (times.ndim() == 0) return to_array(dense(*times.data()));
    if (times.ndim() != 1) throw py::value_error("t must be a real number or 1-dimensional");
    std::vector<double> rows;
    rows.reserve(n * static_cast<std::size_t>(times.size()));
    for (py::ssize_t k = 0; k < times.size(); ++k) {
      const std::vector<double> y = dense(times.data()[k]);
      rows.insert(rows.end(), y.begin(), y.end());
    }
    return columns(rows, n);
  } catch (const std::out_of_range& e) {
    throw py::value_error(e.what());
  }
}

// The solution of solve() as Python users of ODE solvers know it.
struct Result {
  py::object t, y, sol, t_events, y_events;
  int status = 0;
  std::string status_name, message;
  bool success = false;
  std::int64_t nfev = 0, nstep = 0, naccept = 0, nreject = 0;
  py::object stiff_at;
};

// A dense solution and the size of the state it describes.
struct DenseSolution {
  erk8::Solution solution;
  std::size_t n;
};

Result result_of(erk8::Result r, std::size_t n, const std::vector<double>& times,
                 const std::vector<double>& states, bool with_events) {
  Result out;
  const bool grid = times.empty();
  out.t = to_array(grid ? r.t_eval : times);
  out.y = columns(grid ? r.y_eval : states, n);
  out.sol = r.solution ? py::cast(DenseSolution{std::move(*r.solution), n}) : py::none();
  if (with_events) {
    events_into(r.events, n, out.t_events, out.y_events);
  } else {
    out.t_events = py::none();
    out.y_events = py::none();
  }
  out.status = status_code(r.status);
  out.status_name = erk8::to_string(r.status);
  out.message = r.message;
  out.success = r.success();
  out.nfev = r.counts.nfev;
  out.nstep = r.counts.nstep;
  out.naccept = r.counts.naccept;
  out.nreject = r.counts.nreject;
  out.stiff_at = r.stiff_at ? py::cast(*r.stiff_at) : py::none();
  return out;
}

Result solve(py::handle fun, py::handle t_span, py::handle y0, py::handle rtol, py::handle atol,
             py::handle t_eval, bool dense_output, py::handle events, py::handle first_step,
             double max_step, std::int64_t max_steps, py::handle args, const py::kwargs& extra) {
  const Interval span = interval_of(t_span);
  const std::vector<double> y = real_vector(y0, "y0", false);
  erk8::Options options = options_of(rtol, atol, first_step, max_step, max_steps, extra);
  if (!events.is_none()) options.events = events_of(events, tuple_of(args));
  options.dense_output = dense_output;
  // Without t_eval the output is every accepted step's end, after the initial point.
  std::vector<double> times;
  std::vector<double> states;
  if (t_eval.is_none()) {
    times.push_back(span.t0);
    states = y;
    options.observer = [&](const erk8::StepView& step) {
      times.push_back(step.t_end());
      states.insert(states.end(), step.y().begin(), step.y().end());
      return erk8::Observe::proceed;
    };
  } else {
    options.t_eval = real_vector(t_eval, "t_eval", false);
  }
  // A compiled function runs without the GIL unless Python event functions need it.
  erk8::Result r =
      py::isinstance<Compiled>(fun)
          ? solve_compiled(fun.cast<const Compiled&>(), span.t0, span.t1, y, options,
                           events.is_none())
          : erk8::solve(RightHandSide(callable(fun, tuple_of(args), "fun")), span.t0, span.t1, y,
                        options);
  // A terminal event ends the output with the event's point.
  if (t_eval.is_none() && r.status == erk8::Status::event) {
    times.push_back(r.t);
    states.insert(states.end(), r.y.begin(), r.y.end());
  }
  return result_of(std::move(r), y.size(), times, states, !events.is_none());
}

// The C++ stepper, which refuses further use after an exception from fun interrupted a step.
class Stepper {
 public:
  Stepper(const Callable& fun, double t0, const std::vector<double>& y0, double t_bound,
          const erk8::Options& options)
      : stepper_(RightHandSide(fun), t0, t_bound, y0, options), n_(y0.size()) {}

  std::string step() { return std::string(erk8::to_string(stepper_.step())); }

  py::array_t<double> dense(const ArrayLike& t) {
    if (stepper_.counts().naccept == 0) throw py::value_error("Stepper.dense: no step taken yet");
    return evaluate(stepper_.dense(), t, n_);
  }

  const erk8::Stepper<RightHandSide>& stepper() const { return stepper_; }

 private:
  erk8::Stepper<RightHandSide> stepper_;
  std::size_t n_;
};

Stepper make_stepper(py::handle fun, py::handle t0, py::handle y0, py::handle t_bound,
                     py::handle rtol, py::handle atol, py::handle first_step, double max_step,
                     std::int64_t max_steps, py::handle args, const py::kwargs& extra) {
  const Callable f = callable(fun, tuple_of(args), "fun");
  return Stepper(f, real_scalar(t0, "t0"), real_vector(y0, "y0", false),
                 real_scalar(t_bound, "t_bound"),
                 options_of(rtol, atol, first_step, max_step, max_steps, extra));
}

// erk8.ensemble: y0s of shape (m, n); the members' results as arrays.
py::dict ensemble(py::handle fun, py::handle t_span, py::handle y0s, py::handle params,
                  py::handle args, py::handle rtol, py::handle atol, py::handle t_eval,
                  py::handle first_step, double max_step, std::int64_t max_steps,
                  unsigned threads, py::handle progress, const py::kwargs& extra) {
  if (!py::isinstance<Compiled>(fun)) callable(fun, tuple_of(args), "fun");
  const Interval span = interval_of(t_span);
  const auto states = real_array(y0s, "y0s");
  if (states.ndim() != 2) throw py::value_error("y0s must be 2-dimensional: (members, n)");
  erk8::Options options = options_of(rtol, atol, first_step, max_step, max_steps, extra);
  if (!t_eval.is_none()) options.t_eval = real_vector(t_eval, "t_eval", false);
  return ensemble_of(fun, span.t0, span.t1, states, params, tuple_of(args), options, threads,
                     progress);
}

void bind_ensemble(py::module_& m) {
  bind_compiled(m);
  // The keywords' defaults and documentation are those of erk8.ensemble in the package.
  m.def("ensemble", &ensemble, "fun"_a, "t_span"_a, "y0s"_a, py::kw_only(), "params"_a,
        "args"_a, "rtol"_a, "atol"_a, "t_eval"_a, "first_step"_a, "max_step"_a, "max_steps"_a,
        "threads"_a, "progress"_a);
}

std::string result_repr(const Result& r) {
  return "erk8.Result(status=" + std::to_string(r.status) + " (" + r.status_name +
         "), message='" + r.message + "', nfev=" + std::to_string(r.nfev) +
         ", nstep=" + std::to_string(r.nstep) + ", naccept=" + std::to_string(r.naccept) +
         ", nreject=" + std::to_string(r.nreject) + ")";
}

// Pickling: a Result is its fields; a Solution its steps (start, length, end and the coefficients
// of the interpolant for all n components) and the steps after which the state jumps, from
// which append() and mark_jump() rebuild it bit for bit.
py::tuple result_state(const Result& r) {
  return py::make_tuple(r.t, r.y, r.sol, r.t_events, r.y_events, r.status, r.status_name,
                        r.message, r.success, r.nfev, r.nstep, r.naccept, r.nreject, r.stiff_at);
}

Result result_from_state(const py::tuple& state) {
  if (state.size() != 14) throw py::value_error("erk8.Result: not a pickled Result");
  Result r;
  r.t = state[0];
  r.y = state[1];
  r.sol = state[2];
  r.t_events = state[3];
  r.y_events = state[4];
  r.status = state[5].cast<int>();
  r.status_name = state[6].cast<std::string>();
  r.message = state[7].cast<std::string>();
  r.success = state[8].cast<bool>();
  r.nfev = state[9].cast<std::int64_t>();
  r.nstep = state[10].cast<std::int64_t>();
  r.naccept = state[11].cast<std::int64_t>();
  r.nreject = state[12].cast<std::int64_t>();
  r.stiff_at = state[13];
  return r;
}

py::tuple solution_state(const DenseSolution& s) {
  const std::size_t steps = s.solution.steps();
  std::vector<double> t_begin, h, t_end, coefficients;
  for (std::size_t k = 0; k < steps; ++k) {
    const erk8::DenseStep step = s.solution.step(k);
    t_begin.push_back(step.t_begin());
    h.push_back(step.h());
    t_end.push_back(step.t_end());
    coefficients.insert(coefficients.end(), step.coefficients().begin(),
                        step.coefficients().end());
  }
  py::list jumps;
  for (std::size_t k : s.solution.jumps()) jumps.append(k);
  return py::make_tuple(s.n, to_array(t_begin), to_array(h), to_array(t_end),
                        to_array(coefficients), jumps);
}

DenseSolution solution_from_state(const py::tuple& state) {
  if (state.size() != 6) throw py::value_error("erk8.Solution: not a pickled Solution");
  const auto n = state[0].cast<std::size_t>();
  const std::vector<double> t_begin = real_vector(state[1], "t_begin", false);
  const std::vector<double> h = real_vector(state[2], "h", false);
  const std::vector<double> t_end = real_vector(state[3], "t_end", false);
  const std::vector<double> coefficients = real_vector(state[4], "coefficients", false);
  std::vector<std::size_t> jumps;
  const py::object marked = state[5];
  for (py::handle k : marked) {
    jumps.push_back(static_cast<std::size_t>(integer(k, "a jump")));
  }
  const std::size_t steps = t_begin.size();
  if (n == 0 || steps == 0 || h.size() != steps || t_end.size() != steps ||
      coefficients.size() != 8 * n * steps || !std::is_sorted(jumps.begin(), jumps.end()) ||
      (!jumps.empty() && jumps.back() >= steps)) {
    throw py::value_error("erk8.Solution: the pickled steps do not fit together");
  }
  DenseSolution s{erk8::Solution(n, {}), n};
  const erk8::DenseLayout layout(n, {});
  auto jump = jumps.begin();
  for (std::size_t k = 0; k < steps; ++k) {
    const std::span<const double> block(coefficients.data() + 8 * n * k, 8 * n);
    s.solution.append(erk8::DenseStep(t_begin[k], h[k], block, layout).ending_at(t_end[k]));
    for (; jump != jumps.end() && *jump == k; ++jump) s.solution.mark_jump();
  }
  return s;
}

// Signatures name the classes erk8.Result and erk8.Solution, where the package re-exports them.
template <class Class>
Class& in_package(Class& c) {
  c.attr("__module__") = "erk8";
  return c;
}

void bind_solve(py::module_& m) {
  auto result = py::class_<Result>(m, "Result", R"(The outcome of erk8.solve (see help(erk8.solve)).

It pickles and deep-copies, so a multiprocessing.Pool sweep can return it.)");
  in_package(result)
      .def_readonly("t", &Result::t, "ndarray, shape (m,): the output times")
      .def_readonly("y", &Result::y, "ndarray, shape (n, m): the state at each output time")
      .def_readonly("sol", &Result::sol, "Solution | None: the dense solution (dense_output)")
      .def_readonly("t_events", &Result::t_events,
                    "list[ndarray] | None: for each event its times, shape (k,)")
      .def_readonly("y_events", &Result::y_events,
                    "list[ndarray] | None: for each event the states there, shape (k, n)")
      .def_readonly("status", &Result::status, "int: 0 success, 1 terminal event, -1 failure")
      .def_readonly("status_name", &Result::status_name,
                    "str: the C++ face's status ('success', 'event', 'stiff', ...)")
      .def_readonly("message", &Result::message, "str: how the run ended")
      .def_readonly("success", &Result::success, "bool: status >= 0")
      .def_readonly("nfev", &Result::nfev, "int: evaluations of fun")
      .def_readonly("nstep", &Result::nstep, "int: trial steps")
      .def_readonly("naccept", &Result::naccept, "int: accepted steps")
      .def_readonly("nreject", &Result::nreject, "int: rejected steps")
      .def_readonly("stiff_at", &Result::stiff_at,
                    "float | None: where the stiffness monitor first found the problem stiff")
      .def("__repr__", &result_repr);

  auto solution = py::class_<DenseSolution>(m, "Solution", R"(The dense solution of a whole integration: sol(t) is the state at t (shape (n,)), for a
1-D array of k times shape (n, k); a t outside [t_min, t_max] raises ValueError. It pickles
and deep-copies bit for bit.)");
  in_package(solution)
      .def("__call__", [](const DenseSolution& s, const ArrayLike& t) {
        return evaluate(s.solution, t, s.n);
      }, "t"_a, "The state at t (shape (n,)), or at each of k times (shape (n, k)).")
      .def_property_readonly("t_min", [](const DenseSolution& s) {
        return std::min(s.solution.t_first(), s.solution.t_last());
      }, "float: the smaller end of the interval")
      .def_property_readonly("t_max", [](const DenseSolution& s) {
        return std::max(s.solution.t_first(), s.solution.t_last());
      }, "float: the larger end of the interval");
  // The class called with its state rebuilds an object: so pickle (any protocol) and copy work.
  result.def(py::init(&result_from_state), "state"_a, "Rebuilds a pickled Result.")
      .def("__reduce__", [](const Result& r) {
        return py::make_tuple(py::type::of<Result>(), py::make_tuple(result_state(r)));
      });
  solution.def(py::init(&solution_from_state), "state"_a, "Rebuilds a pickled Solution.")
      .def("__reduce__", [](const DenseSolution& s) {
        return py::make_tuple(py::type::of<DenseSolution>(), py::make_tuple(solution_state(s)));
      });

  // The keywords' defaults and documentation are those of erk8.solve in the package.
  m.def("solve", &solve, "fun"_a, "t_span"_a, "y0"_a, py::kw_only(), "rtol"_a, "atol"_a,
        "t_eval"_a, "dense_output"_a, "events"_a, "first_step"_a, "max_step"_a, "max_steps"_a,
        "args"_a);
}

void bind_stepper(py::module_& m) {
  // The keywords' defaults and documentation are those of erk8.Stepper in the package.
  py::class_<Stepper>(m, "Stepper", "One accepted step per call of step().")
      .def(py::init(&make_stepper), "fun"_a, "t0"_a, "y0"_a, "t_bound"_a, py::kw_only(),
           "rtol"_a, "atol"_a, "first_step"_a, "max_step"_a, "max_steps"_a, "args"_a)
      .def("step", &Stepper::step, "Takes one step; returns the status name ('running' ...).")
      .def("dense", &Stepper::dense, "t"_a, "The last step's dense output at t.")
      .def_property_readonly("t", [](const Stepper& s) { return s.stepper().t(); })
      .def_property_readonly("t_old", [](const Stepper& s) { return s.stepper().t_previous(); })
      .def_property_readonly("y", [](const Stepper& s) { return to_array(s.stepper().y()); })
      .def_property_readonly("step_size", [](const Stepper& s) {
        return s.stepper().step_size();
      })
      .def_property_readonly("status", [](const Stepper& s) {
        return std::string(erk8::to_string(s.stepper().status()));
      })
      .def_property_readonly("message", [](const Stepper& s) { return s.stepper().message(); })
      .def_property_readonly("nfev", [](const Stepper& s) { return s.stepper().counts().nfev; })
      .def_property_readonly("nstep", [](const Stepper& s) { return s.stepper().counts().nstep; })
      .def_property_readonly("naccept", [](const Stepper& s) {
        return s.stepper().counts().naccept;
      })
      .def_property_readonly("nreject", [](const Stepper& s) {
        return s.stepper().counts().nreject;
      });
}

}  // namespace

// The default settings of the C++ face, by the names of its options; the package's keywords take
// theirs from here.
py::dict defaults() {
  namespace d = erk8::core::defaults;
  const double tolerance = erk8::default_tolerance<double>();
  return py::dict("rtol"_a = tolerance, "atol"_a = tolerance, "max_steps"_a = d::max_steps,
                  "uround"_a = erk8::default_uround<double>(), "safety"_a = d::safety,
                  "beta"_a = d::beta, "min_step_ratio"_a = d::min_step_ratio,
                  "max_step_ratio"_a = d::max_step_ratio, "stiffness_period"_a = d::stiffness_period);
}

}  // namespace erk8py

// The compiled half of the package erk8, which re-exports it.
PYBIND11_MODULE(_erk8, m) {
  m.doc() = "The ERK8 solver: an explicit Runge-Kutta 8(5,3) pair with dense output of order 7.";
  m.attr("__version__") = ERK8_VERSION;
  m.def("defaults", &erk8py::defaults,
        "dict: the C++ face's default settings, by the names of its options");
  erk8py::bind_solve(m);
  erk8py::bind_stepper(m);
  erk8py::bind_ensemble(m);
}
