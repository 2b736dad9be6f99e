// Compiled right-hand sides: a C function with the C face's signature erk8_rhs, or the same with
// an intptr_t result (a ctypes function pointer or a Numba cfunc, recognised by the package's
// Python half), and its user_data. Solves and ensembles of one run without the GIL, so other
// Python threads go on, and stop at Ctrl-C.
#pragma once

#include <pybind11/pybind11.h>

#include <erk8/ensemble.hpp>
#include <erk8/erk8.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>

#include "convert.hpp"
#include "erk8.h"

namespace erk8py {

// erk8_rhs with an intptr_t result. A Numba cfunc's C entry with an int32 result keeps it in half
// of the 8-byte slot it pushes and pops: the pop cannot take its value from the two stores and
// waits for them, some nanoseconds on every call (docs/python.md). An 8-byte result avoids that.
using WideRhs = std::intptr_t (*)(double t, const double* y, double* dydt, std::size_t n,
                                  void* user_data);

// The function (f, or wide for an intptr_t result), the float64 parameters that user_data points
// into (rows of `width` values, or none) and the Python object that owns the function's code.
// user_data() needs no GIL.
struct Compiled {
  erk8_rhs f = nullptr;
  WideRhs wide = nullptr;
  py::object params;
  py::object owner;
  double* data = nullptr;
  std::size_t width = 0;
  std::size_t rows = 0;

  void* user_data(std::size_t row) const { return data == nullptr ? nullptr : data + row * width; }
};

Compiled compiled_of(std::uintptr_t address, py::handle params, py::handle owner, bool wide);

// What the right-hand side's nonzero return value ends: the integration, as in the C face.
class CompiledStop : public std::runtime_error {
 public:
  CompiledStop(std::intptr_t value, double t);
};

// Thrown by the right-hand side once Ctrl-C asked the whole run to stop.
struct Interrupted {};

// Ctrl-C while the GIL is released. The right-hand sides on the thread that released it, the
// one Python runs signal handlers on, call check_signals() every CHECK_EVERY calls; every
// SIGNAL_PERIOD it takes the GIL for a moment and runs the handlers. When one raises
// (KeyboardInterrupt), every right-hand side throws Interrupted at its next check (its first
// call, then every CHECK_EVERY calls), and raise_if_interrupted() raises the handler's exception.
class SignalWatch {
 public:
  static constexpr std::chrono::milliseconds SIGNAL_PERIOD{20};
  static constexpr unsigned CHECK_EVERY = 256;

  bool watching() const { return std::this_thread::get_id() == owner_; }
  const std::atomic<bool>& interrupted() const { return interrupted_; }

  // On the watching thread only.
  void check_signals() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + SIGNAL_PERIOD;
    py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0) {
      signal_.emplace();
      interrupted_ = true;
    }
  }

  // With the GIL.
  void raise_if_interrupted() const {
    if (signal_) throw py::error_already_set(*signal_);
  }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
  std::atomic<bool> interrupted_{false};
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + SIGNAL_PERIOD;
  std::optional<py::error_already_set> signal_;
};

// Runs work() on the calling thread, with the GIL released when `release`; Ctrl-C, seen by the
// right-hand sides' watch, ends it with the signal handler's exception.
template <class Work>
auto run_watched(SignalWatch& watch, bool release, Work work) {
  std::optional<decltype(work())> value;
  try {
    std::optional<py::gil_scoped_release> released;
    if (release) released.emplace();
    value.emplace(work());
  } catch (const Interrupted&) {
  }
  watch.raise_if_interrupted();
  return std::move(*value);
}

// The compiled function as erk8::solve calls it, made on the thread that runs it. `stopped`,
// when given, notes a nonzero return. A call costs a countdown and the call of f: the checks for
// Ctrl-C (the first call and every CHECK_EVERY calls) and the throw of a nonzero return are out
// of line, so that the call is small enough for the solver to inline.
class CompiledRightHandSide {
 public:
  CompiledRightHandSide(const Compiled& fun, std::size_t row, SignalWatch& watch,
                        bool* stopped = nullptr)
      : f_(fun.f), wide_(fun.wide), user_data_(fun.user_data(row)), watch_(&watch),
        stopped_(stopped), watching_(watch.watching()) {}

  void operator()(double t, std::span<const double> y, std::span<double> dydt) {
    if (--until_check_ == 0) check();
    const std::intptr_t value = wide_ != nullptr
                                    ? wide_(t, y.data(), dydt.data(), y.size(), user_data_)
                                    : f_(t, y.data(), dydt.data(), y.size(), user_data_);
    if (value != 0) [[unlikely]] stop(value, t);
  }

 private:
  // Runs the signal handlers on the watching thread; throws Interrupted once the run is to stop.
  [[gnu::noinline, gnu::cold]] void check() {
    until_check_ = SignalWatch::CHECK_EVERY;
    if (watching_) watch_->check_signals();
    if (watch_->interrupted().load(std::memory_order_relaxed)) throw Interrupted{};
  }

  [[noreturn, gnu::noinline, gnu::cold]] void stop(std::intptr_t value, double t) {
    if (stopped_ != nullptr) *stopped_ = true;
    throw CompiledStop(value, t);
  }

  erk8_rhs f_;
  WideRhs wide_;
  void* user_data_;
  SignalWatch* watch_;
  bool* stopped_;
  bool watching_;
  unsigned until_check_ = 1;
};

// solve() with a compiled function: without the GIL unless `release` is false (Python events).
erk8::Result solve_compiled(const Compiled& fun, double t0, double t1, std::span<const double> y0,
                            const erk8::Options& options, bool release);

void bind_compiled(py::module_& m);

}  // namespace erk8py
