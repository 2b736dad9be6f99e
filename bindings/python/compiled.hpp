// Compiled right-hand sides: a C function with the C face's signature erk8_rhs (a ctypes function
// pointer or a Numba cfunc, recognised by the package's Python half) and its user_data. Solves and
// ensembles of one run on C++ threads without the GIL, so other Python threads go on, while the
// calling thread watches for Ctrl-C.
#pragma once

#include <pybind11/pybind11.h>

#include <erk8/ensemble.hpp>
#include <erk8/erk8.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>

#include "convert.hpp"
#include "erk8.h"

namespace erk8py {

// The function, the float64 parameters that user_data points into (rows of `width` values, or
// none) and the Python object that owns the function's code.
struct Compiled {
  erk8_rhs f;
  py::object params;
  py::object owner;
  std::size_t width = 0;
  std::size_t rows = 0;

  void* user_data(std::size_t row) const;
};

Compiled compiled_of(std::uintptr_t address, py::handle params, py::handle owner);

// What the right-hand side's nonzero return value ends: the integration, as in the C face.
class CompiledStop : public std::runtime_error {
 public:
  CompiledStop(int value, double t);
};

// Thrown by the right-hand side once Ctrl-C asked the whole run to stop.
struct Interrupted {};

// The compiled function as erk8::solve calls it. `stopped`, when given, notes a nonzero return.
struct CompiledRightHandSide {
  erk8_rhs f;
  void* user_data;
  const std::atomic<bool>* interrupted;
  bool* stopped = nullptr;

  void operator()(double t, std::span<const double> y, std::span<double> dydt) const {
    if (interrupted->load(std::memory_order_relaxed)) throw Interrupted{};
    const int value = f(t, y.data(), dydt.data(), y.size(), user_data);
    if (value != 0) {
      if (stopped != nullptr) *stopped = true;
      throw CompiledStop(value, t);
    }
  }
};

// How often the calling thread looks for a signal while the work runs.
constexpr std::chrono::milliseconds SIGNAL_PERIOD{20};

// Runs work() on a thread of its own with the GIL released. Every SIGNAL_PERIOD the calling
// thread takes the GIL and runs Python's signal handlers; when one raises (KeyboardInterrupt for
// Ctrl-C), `interrupted` tells the work to stop, and once it has, the exception is raised here.
template <class Work>
auto run_without_gil(std::atomic<bool>& interrupted, Work work) {
  std::optional<decltype(work())> value;
  std::exception_ptr error;
  std::optional<py::error_already_set> signal;
  {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    py::gil_scoped_release release;
    std::thread worker([&] {
      try {
        value.emplace(work());
      } catch (...) {
        error = std::current_exception();
      }
      const std::lock_guard lock(mutex);
      done = true;
      finished.notify_one();
    });
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, SIGNAL_PERIOD, [&] { return done; })) {
      if (signal) continue;
      lock.unlock();
      {
        py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
          signal.emplace();
          interrupted = true;
        }
      }
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  if (signal) throw py::error_already_set(*signal);
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

// solve() with a compiled function: without the GIL unless `release` is false (Python events).
erk8::Result solve_compiled(const Compiled& fun, double t0, double t1, std::span<const double> y0,
                            const erk8::Options& options, bool release);

void bind_compiled(py::module_& m);

}  // namespace erk8py
