// erk8.ensemble over erk8::ensemble, for compiled functions and Python callables.
#include "ensemble.hpp"

#include <erk8/ensemble.hpp>
#include <erk8/validate.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace erk8py {

namespace {

// A newly made NumPy array holds uninitialised memory, so everything is set to NaN first.
// arrays_of then overwrites only what a member really produced, and the rest reads as missing.
py::array_t<double> filled(std::vector<py::ssize_t> shape) {
  py::array_t<double> a(shape);
  std::fill(a.mutable_data(), a.mutable_data() + a.size(),
            std::numeric_limits<double>::quiet_NaN());
  return a;
}

// Collects one value per member, in member order, into a 1-D array. T is spelled out at each call
// because a captureless lambda converts to the function pointer only when T need not be deduced
// from it.
template <class T>
py::array_t<T> of_members(const erk8::EnsembleResult& r, T (*field)(const erk8::MemberResult&)) {
  py::array_t<T> a(static_cast<py::ssize_t>(r.members.size()));
  for (std::size_t i = 0; i < r.members.size(); ++i) a.mutable_data()[i] = field(r.members[i]);
  return a;
}

// The members' results as arrays: a member that threw (a nonzero return of the function) has
// no state, and the grid points a member did not reach are NaN.
py::dict arrays_of(const erk8::EnsembleResult& r, std::size_t n, std::span<const double> grid,
                   const bool* stopped) {
  const auto m = static_cast<py::ssize_t>(r.members.size());
  const auto width = static_cast<py::ssize_t>(n);
  const auto k = static_cast<py::ssize_t>(grid.size());
  py::array_t<double> y = filled({m, width});
  py::array_t<double> y_eval = filled({m, width, k});
  py::list status_name;
  py::list message;
  for (py::ssize_t i = 0; i < m; ++i) {
    const erk8::MemberResult& member = r.members[i];
    // Copies as many values as the member has: an empty state copies nothing and leaves the row
    // NaN.
    std::copy(member.y.begin(), member.y.end(), y.mutable_data(i, 0));
    // The member stores its grid states one time after another, while the output has the component
    // before the time. With n = 3, the value at j = 2, c = 1 is read from index 2 * 3 + 1 = 7 and
    // lands in y_eval[i, 1, 2].
    for (std::size_t j = 0; j < member.t_eval.size(); ++j) {
      for (py::ssize_t c = 0; c < width; ++c) {
        *y_eval.mutable_data(i, c, static_cast<py::ssize_t>(j)) = member.y_eval[j * n + c];
      }
    }
    // For a member that threw, its status is not consulted; the flag alone separates "stopped"
    // from "error".
    status_name.append(member.threw ? (stopped[i] ? "stopped" : "error")
                                    : erk8::to_string(member.status));
    message.append(member.message);
  }
  py::dict out;
  out["t"] = of_members<double>(r, [](const erk8::MemberResult& m) {
    return m.threw ? std::numeric_limits<double>::quiet_NaN() : m.t;
  });
  out["y"] = y;
  out["status"] = of_members<std::int8_t>(r, [](const erk8::MemberResult& m) {
    return static_cast<std::int8_t>(m.threw ? -1 : status_code(m.status));
  });
  out["status_name"] = status_name;
  out["message"] = message;
  out["success"] = of_members<bool>(r, [](const erk8::MemberResult& m) { return m.success(); });
  out["nfev"] = of_members<std::int64_t>(r, [](const erk8::MemberResult& m) {
    return m.counts.nfev;
  });
  out["nstep"] = of_members<std::int64_t>(r, [](const erk8::MemberResult& m) {
    return m.counts.nstep;
  });
  out["naccept"] = of_members<std::int64_t>(r, [](const erk8::MemberResult& m) {
    return m.counts.naccept;
  });
  out["nreject"] = of_members<std::int64_t>(r, [](const erk8::MemberResult& m) {
    return m.counts.nreject;
  });
  // Without a grid the caller gets None, not an array of shape (m, n, 0). Both branches are cast
  // to py::object because the conditional needs one common type.
  out["y_eval"] = grid.empty() ? py::object(py::none()) : py::object(y_eval);
  return out;
}

// A Python callable for one member. Its first exception stops the other members at once and is
// raised once the run is over, so an error (or Ctrl-C) in fun reaches the caller.
class PythonMember {
 public:
  // Every member's copy points at the same exception slot and stop flag, which the caller owns and
  // must keep alive until the run is over.
  PythonMember(RightHandSide rhs, std::exception_ptr& first, std::atomic<bool>& stop)
      : rhs_(std::move(rhs)), first_(&first), stop_(&stop) {}
  void operator()(double t, std::span<const double> y, std::span<double> dydt) {
    // Thrown outside the try block, so Interrupted never replaces the exception kept in first_,
    // and Python is not called again after a failure. The unlocked write to first_ below relies on
    // members running one at a time, as ensemble_python arranges.
    if (*stop_) throw Interrupted{};
    try {
      rhs_(t, y, dydt);
    } catch (...) {
      *first_ = std::current_exception();
      *stop_ = true;
      throw;
    }
  }

 private:
  RightHandSide rhs_;
  std::exception_ptr* first_;
  std::atomic<bool>* stop_;
};

// The progress callback, with the GIL; silent once the run is told to stop, as the members
// that finish then only end at once.
erk8::EnsembleOptions ensemble_options(unsigned threads, py::handle progress,
                                       const std::atomic<bool>& stop) {
  erk8::EnsembleOptions settings;
  settings.threads = threads;
  if (!progress.is_none()) {
    // The lambda holds a borrowed handle and a reference to the flag, so both must outlive the
    // run. Copying a handle changes no reference count and therefore needs no GIL.
    settings.progress = [progress, &stop](std::size_t finished, std::size_t count) {
      if (stop) return;
      py::gil_scoped_acquire acquire;
      progress(finished, count);
    };
  }
  return settings;
}

// Relies on the C-contiguous layout: with width 3, row 2 is the elements 6 to 8. It reads plain
// memory and returns a copy; i must be below shape(0).
std::vector<double> row(const py::array_t<double, py::array::c_style>& rows, std::size_t i) {
  const auto width = static_cast<std::size_t>(rows.shape(1));
  return std::vector<double>(rows.data() + i * width, rows.data() + (i + 1) * width);
}

py::dict ensemble_compiled(const Compiled& fun, double t0, double t1,
                           const py::array_t<double, py::array::c_style>& y0s,
                           const erk8::Options& options, unsigned threads, py::handle progress) {
  const auto m = static_cast<std::size_t>(y0s.shape(0));
  if (!fun.params.is_none() && fun.rows != m) {
    throw py::value_error("params must have one row per member: " + std::to_string(fun.rows) +
                          " rows for " + std::to_string(m) + " members");
  }
  // One flag per member, all false at first. A std::vector<bool> would not do, since it packs its
  // bits and has no bool whose address could be handed to a member.
  const std::unique_ptr<bool[]> stopped(new bool[m]());
  SignalWatch watch;
  // Makes member i on request. It captures by reference, so the flags, watch, options and y0s must
  // stay in place until the ensemble returns.
  const auto build = [&](std::size_t i) {
    return erk8::Member<CompiledRightHandSide>{
        CompiledRightHandSide(fun, i, watch, &stopped[i]), t0, t1, row(y0s, i), options};
  };
  const erk8::EnsembleOptions settings = ensemble_options(threads, progress, watch.interrupted());
  const erk8::EnsembleResult r =
      run_watched(watch, true, [&] { return erk8::ensemble(m, build, settings); });
  return arrays_of(r, static_cast<std::size_t>(y0s.shape(1)), options.t_eval, stopped.get());
}

py::dict ensemble_python(py::handle fun, double t0, double t1,
                         const py::array_t<double, py::array::c_style>& y0s, py::handle params,
                         const py::tuple& args, const erk8::Options& options,
                         py::handle progress) {
  const auto m = static_cast<std::size_t>(y0s.shape(0));
  std::optional<py::array_t<double, py::array::c_style>> rows;
  if (!params.is_none()) {
    rows = real_array(params, "params");
    // The dimension count is tested first, because asking a 0-D array for shape(0) would itself
    // raise an error.
    if (rows->ndim() != 2 || static_cast<std::size_t>(rows->shape(0)) != m) {
      throw py::value_error("params must have shape (members, p) with " + std::to_string(m) +
                            " members");
    }
  }
  std::exception_ptr first;
  std::atomic<bool> stop{false};
  const auto build = [&](std::size_t i) {
    py::tuple member_args = args;
    // Puts the member's parameter row in front of the shared arguments: with params[i] = [1, 2]
    // and args = (a,), the extra arguments are (array([1, 2]), a). The row is a fresh array, so a
    // fun that modifies it leaves rows unchanged.
    if (rows) member_args = py::tuple(py::make_tuple(to_array(row(*rows, i))) + args);
    RightHandSide rhs(Callable(py::reinterpret_borrow<py::object>(fun), member_args, "fun"));
    return erk8::Member<PythonMember>{PythonMember(std::move(rhs), first, stop), t0, t1,
                                      row(y0s, i), options};
  };
  // One member at a time: the calls of a Python fun hold the GIL, so members in lockstep would
  // gain nothing, and an exception then ends the run after the members before it.
  erk8::EnsembleOptions settings = ensemble_options(1, progress, stop);
  settings.lanes = 1;
  const erk8::EnsembleResult r = erk8::ensemble(m, build, settings);
  // Comes before the arrays are built: after an exception in fun the caller gets that exception
  // and no partial results.
  if (first) std::rethrow_exception(first);
  // Nothing sets these flags here; they only meet the signature of arrays_of.
  const std::unique_ptr<bool[]> stopped(new bool[m]());
  return arrays_of(r, static_cast<std::size_t>(y0s.shape(1)), options.t_eval, stopped.get());
}

}  // namespace

py::dict ensemble_of(py::handle fun, double t0, double t1,
                     const py::array_t<double, py::array::c_style>& y0s, py::handle params,
                     const py::tuple& args, const erk8::Options& options, unsigned threads,
                     py::handle progress) {
  if (y0s.shape(0) > 0) {
    // Checks the interval and options once, before any member is built, with the first row
    // standing for the initial state. With zero members there is no first row to point at.
    erk8::validate(t0, t1, std::span<const double>(y0s.data(), y0s.shape(1)), options);
  }
  // The thread count reaches only the compiled branch, params and args only the Python one.
  if (py::isinstance<Compiled>(fun)) {
    return ensemble_compiled(fun.cast<const Compiled&>(), t0, t1, y0s, options, threads,
                             progress);
  }
  return ensemble_python(fun, t0, t1, y0s, params, args, options, progress);
}

}  // namespace erk8py
