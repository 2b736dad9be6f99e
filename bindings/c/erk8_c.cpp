// The C interface (erk8.h) on the modern face: converts the options and events, runs erk8::solve
// or an erk8::Stepper and keeps the result's storage for the caller. Every exception ends inside
// as a code and a message.
#include "erk8.h"

#include <erk8/erk8.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <erk8/number_text.hpp>

// A solution knows the storage of the result that handed it out, and that storage knows it while
// it lives: so freeing it before the result, or after taking it, frees it once.
struct erk8_solution {
  erk8::Solution solution;
  erk8_result_storage* owner = nullptr;  // the result's storage, until either is freed
};

struct erk8_result_storage {
  erk8::Result result;
  std::vector<erk8_event_hits> hits;
  erk8_solution* handed = nullptr;  // the solution handed out in the result, until it is freed
};

namespace {

// The right-hand side's nonzero return value, and the t it was called at.
struct RhsStop {
  int value;
  double t;
};

std::string stop_message(const RhsStop& stop) {
  return "The right-hand side returned " + std::to_string(stop.value) + " at t = " +
         erk8::detail::number(stop.t) + " and so ended the integration.";
}

// The C right-hand side for the C++ face: counts its calls and turns a nonzero return value
// into RhsStop.
struct CRhs {
  erk8_rhs rhs;
  void* user_data;
  std::int64_t* evaluations;
  void operator()(double t, std::span<const double> y, std::span<double> dydt) const {
    ++*evaluations;
    const int value = rhs(t, y.data(), dydt.data(), y.size(), user_data);
    if (value != 0) throw RhsStop{value, t};
  }
};

}  // namespace

struct erk8_stepper {
  std::int64_t evaluations = 0;
  std::optional<erk8::Stepper<CRhs>> stepper;
  int code = ERK8_RUNNING;
  std::string message;  // after the right-hand side stopped the run
  bool interrupted = false;
};

namespace {

constexpr const char* OUT_OF_MEMORY = "erk8: out of memory";

// A result's check field holds its storage's address mixed with this value: a result the library
// filled and nobody freed tells itself apart from an uninitialised one.
constexpr std::uintptr_t RESULT_MARK = 0x6572'6b38'7265'7375u;

std::uintptr_t mark_of(const erk8_result_storage* storage) {
  return reinterpret_cast<std::uintptr_t>(storage) ^ RESULT_MARK;
}

bool holds_storage(const erk8_result& r) {
  return r.storage != nullptr && r.check == mark_of(r.storage);
}

thread_local std::string last_message;
thread_local const char* last_text = "";

// Records the message of a call that did not succeed and returns its code.
int record(int code, const char* message) noexcept {
  try {
    last_message = message;
    last_text = last_message.c_str();
  } catch (...) {
    last_text = OUT_OF_MEMORY;
  }
  return code;
}

// Runs body and turns every exception into its code and message.
template <class Body>
int guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::invalid_argument& e) {  // erk8::invalid_input among them
    return record(ERK8_INVALID_INPUT, e.what());
  } catch (const std::domain_error& e) {  // an event function returned NaN
    return record(ERK8_NONFINITE, e.what());
  } catch (const std::out_of_range& e) {
    return record(ERK8_OUT_OF_RANGE, e.what());
  } catch (const std::logic_error& e) {  // a call out of turn, such as dense output before a step
    return record(ERK8_INVALID_INPUT, e.what());
  } catch (const std::bad_alloc&) {
    return record(ERK8_OUT_OF_MEMORY, OUT_OF_MEMORY);
  } catch (const std::exception& e) {
    return record(ERK8_INTERNAL_ERROR, e.what());
  } catch (...) {
    return record(ERK8_INTERNAL_ERROR, "erk8: unknown failure");
  }
}

// Refuses a null pointer as the C++ face refuses input.
void require_pointer(const void* pointer, const char* name) {
  if (pointer == nullptr) throw erk8::invalid_input({std::string(name) + " is a null pointer"});
}

// Problems of the pointers and lengths that the C++ face never sees.
void check_arrays(erk8_rhs rhs, const double* y0, std::size_t n, const erk8_options& c) {
  std::vector<std::string> problems;
  const auto require = [&](bool ok, const char* name, const char* count_name, std::size_t count) {
    if (!ok) {
      problems.push_back(std::string(name) + " is a null pointer with " + count_name + " = " +
                         std::to_string(count));
    }
  };
  if (rhs == nullptr) problems.push_back("rhs is a null pointer");
  require(y0 != nullptr || n == 0, "y0", "n", n);
  require(c.t_eval != nullptr || c.n_eval == 0, "t_eval", "n_eval", c.n_eval);
  require(c.dense_components != nullptr || c.n_dense_components == 0, "dense_components",
          "n_dense_components", c.n_dense_components);
  require(c.events != nullptr || c.n_events == 0, "events", "n_events", c.n_events);
  for (std::size_t k = 0; c.events != nullptr && k < c.n_events; ++k) {
    const int d = c.events[k].direction;
    if (d != ERK8_EITHER && d != ERK8_RISING && d != ERK8_FALLING) {
      problems.push_back("events[" + std::to_string(k) + "].direction = " + std::to_string(d) +
                         ": give ERK8_EITHER, ERK8_RISING or ERK8_FALLING");
    }
  }
  if (!problems.empty()) throw erk8::invalid_input(std::move(problems));
}

erk8::Tolerance tolerance(double value, const double* values, std::size_t n) {
  if (values == nullptr) return value;
  return std::vector<double>(values, values + n);
}

// A C event as the C++ face's; an event without g stays without one, which the C++ face refuses.
erk8::Event event_of(const erk8_event& c) {
  erk8::Event e;
  if (c.g != nullptr) {
    e.g = [c](double t, std::span<const double> y) {
      return c.g(t, y.data(), y.size(), c.user_data);
    };
  }
  if (c.action != nullptr) {
    e.action = [c](double t, std::span<double> y) {
      return c.action(t, y.data(), y.size(), c.user_data) == ERK8_PROCEED ? erk8::Action::proceed
                                                                          : erk8::Action::stop;
    };
  }
  e.direction = c.direction == ERK8_RISING    ? erk8::Direction::rising
                : c.direction == ERK8_FALLING ? erk8::Direction::falling
                                              : erk8::Direction::either;
  e.stop_after = c.stop_after;
  e.samples = c.samples;
  if (c.tolerance != 0.0) e.tolerance = c.tolerance;
  return e;
}

erk8::StepOptions step_options_of(const erk8_options& c, std::size_t n) {
  erk8::StepOptions o;
  o.rtol = tolerance(c.rtol, c.rtol_values, n);
  o.atol = tolerance(c.atol, c.atol_values, n);
  o.max_steps = c.max_steps;
  if (c.first_step != 0.0) o.first_step = c.first_step;
  if (c.max_step != 0.0) o.max_step = c.max_step;
  o.safety = c.safety;
  o.min_step_ratio = c.min_step_ratio;
  o.max_step_ratio = c.max_step_ratio;
  o.beta = c.beta;
  o.uround = c.uround;
  o.stiffness_period = c.stiffness_period;
  o.stop_when_stiff = c.stop_when_stiff != 0;
  o.guarded_error = c.guarded_error != 0;
  return o;
}

erk8::Options options_of(const erk8_options& c, std::size_t n) {
  erk8::Options o;
  static_cast<erk8::StepOptions&>(o) = step_options_of(c, n);
  o.dense_output = c.dense_output != 0;
  if (c.n_dense_components > 0) {
    o.dense_components.assign(c.dense_components, c.dense_components + c.n_dense_components);
  }
  if (c.n_eval > 0) o.t_eval.assign(c.t_eval, c.t_eval + c.n_eval);
  for (std::size_t k = 0; k < c.n_events; ++k) o.events.push_back(event_of(c.events[k]));
  return o;
}

int code_of(erk8::Status status) {
  switch (status) {
    case erk8::Status::success: return ERK8_SUCCESS;
    case erk8::Status::stopped: return ERK8_STOPPED;
    case erk8::Status::event: return ERK8_EVENT;
    case erk8::Status::running: return ERK8_RUNNING;
    case erk8::Status::step_limit: return ERK8_STEP_LIMIT;
    case erk8::Status::step_too_small: return ERK8_STEP_TOO_SMALL;
    case erk8::Status::stiff: return ERK8_STIFF;
    case erk8::Status::nonfinite: return ERK8_NONFINITE;
  }
  return ERK8_INTERNAL_ERROR;
}

const double* data_or_null(const std::vector<double>& v) { return v.empty() ? nullptr : v.data(); }

erk8_counts counts_of(const erk8::Counts& c) {
  return erk8_counts{c.nfev, c.nstep, c.naccept, c.nreject};
}

// Hands r over to out: the result's storage and its solution move to the heap and the fields
// point into them.
void store(erk8::Result r, int code, std::size_t n, erk8_result& out) {
  auto storage = std::make_unique<erk8_result_storage>(erk8_result_storage{std::move(r), {}, nullptr});
  erk8::Result& kept = storage->result;
  std::unique_ptr<erk8_solution> solution;
  if (kept.solution) {
    solution.reset(new erk8_solution{std::move(*kept.solution), storage.get()});
    storage->handed = solution.get();
  }
  out.code = code;
  out.message = kept.message.c_str();
  out.t = kept.t;
  out.n = n;
  out.y = data_or_null(kept.y);
  out.counts = counts_of(kept.counts);
  out.next_step_size = kept.next_step_size;
  out.stiff = kept.stiff_at.has_value();
  out.stiff_at = kept.stiff_at.value_or(0.0);
  out.n_eval = kept.t_eval.size();
  out.t_eval = data_or_null(kept.t_eval);
  out.y_eval = data_or_null(kept.y_eval);
  for (const erk8::EventHits& h : kept.events) {
    storage->hits.push_back({h.size(), data_or_null(h.t), data_or_null(h.y)});
  }
  out.n_events = storage->hits.size();
  out.events = storage->hits.empty() ? nullptr : storage->hits.data();
  out.solution = solution.release();
  out.storage = storage.release();
  out.check = mark_of(out.storage);
}

int solve_into(erk8_rhs rhs, void* user_data, double t0, double t1, const double* y0,
               std::size_t n, const erk8_options* c, erk8_result& out) {
  const erk8_options no_arrays{};
  check_arrays(rhs, y0, n, c != nullptr ? *c : no_arrays);
  const erk8::Options options = c != nullptr ? options_of(*c, n) : erk8::Options{};
  std::int64_t evaluations = 0;
  try {
    erk8::Result r = erk8::solve(CRhs{rhs, user_data, &evaluations}, t0, t1,
                                 std::span<const double>(y0, n), options);
    const int code = code_of(r.status);
    store(std::move(r), code, n, out);
    return code;
  } catch (const RhsStop& stop) {
    erk8::Result r;
    r.t = stop.t;
    r.counts.nfev = evaluations;
    r.message = stop_message(stop);
    store(std::move(r), ERK8_STOPPED, n, out);
    return ERK8_STOPPED;
  }
}

// A result that holds only the message of a call that failed before it had one.
void store_failure(int code, std::size_t n, erk8_result& out) noexcept {
  try {
    erk8::Result r;
    r.message = last_text;
    store(std::move(r), code, n, out);
  } catch (...) {
    out.code = record(ERK8_OUT_OF_MEMORY, OUT_OF_MEMORY);
    out.message = OUT_OF_MEMORY;
  }
}

// A stepper that the right-hand side has not stopped inside a step: after that only its
// accessors serve.
erk8_stepper& usable(erk8_stepper* stepper, const char* call) {
  require_pointer(stepper, "stepper");
  if (stepper->interrupted) {
    throw std::invalid_argument(std::string(call) +
                                ": the right-hand side ended the run inside a step");
  }
  return *stepper;
}

// Runs a call of the stepper that may evaluate the right-hand side, whose nonzero return value
// ends the run inside a step; records the message of an end other than success.
template <class Call>
int stepping(erk8_stepper& s, Call call) {
  int code = ERK8_SUCCESS;
  try {
    code = call();
  } catch (const RhsStop& stop) {
    s.interrupted = true;
    s.message = stop_message(stop);
    s.code = code = ERK8_STOPPED;
  }
  if (code != ERK8_RUNNING && code != ERK8_SUCCESS) record(code, erk8_stepper_message(&s));
  return code;
}

}  // namespace

extern "C" {

int erk8_options_init(erk8_options* options) {
  return guarded([&] {
    require_pointer(options, "options");
    const erk8::StepOptions d;
    *options = erk8_options{};
    options->rtol = d.rtol.values()[0];
    options->atol = d.atol.values()[0];
    options->max_steps = d.max_steps;
    options->safety = d.safety;
    options->min_step_ratio = d.min_step_ratio;
    options->max_step_ratio = d.max_step_ratio;
    options->beta = d.beta;
    options->uround = d.uround;
    options->stiffness_period = d.stiffness_period;
    return ERK8_SUCCESS;
  });
}

int erk8_solve(erk8_rhs rhs, void* user_data, double t0, double t1, const double* y0,
               std::size_t n, const erk8_options* options, erk8_result* result) {
  if (result == nullptr) {
    return guarded([]() -> int { throw erk8::invalid_input({"result is a null pointer"}); });
  }
  // A result that still holds an earlier one is freed first, not leaked.
  erk8_result_free(result);
  const int code =
      guarded([&] { return solve_into(rhs, user_data, t0, t1, y0, n, options, *result); });
  if (result->storage == nullptr) {
    store_failure(code, n, *result);
  } else if (code != ERK8_SUCCESS) {
    record(code, result->message);
  }
  return result->code;
}

void erk8_result_free(erk8_result* result) {
  if (result == nullptr) return;
  if (holds_storage(*result)) {
    erk8_result_storage* storage = result->storage;
    if (erk8_solution* handed = storage->handed) {
      // Still in the result: freed with it; taken by the caller: the caller's from now on.
      if (result->solution == handed) {
        delete handed;
      } else {
        handed->owner = nullptr;
      }
    }
    delete storage;
  }
  *result = erk8_result{};
}

int erk8_solution_eval(const erk8_solution* solution, double t, double* out, std::size_t n_out) {
  return guarded([&] {
    require_pointer(solution, "solution");
    if (n_out > 0) require_pointer(out, "out");
    solution->solution.evaluate(t, std::span<double>(out, n_out));
    return ERK8_SUCCESS;
  });
}

int erk8_solution_eval_component(const erk8_solution* solution, double t, std::size_t i,
                                 double* value) {
  return guarded([&] {
    require_pointer(solution, "solution");
    require_pointer(value, "value");
    *value = solution->solution(t, i);
    return ERK8_SUCCESS;
  });
}

double erk8_solution_t_first(const erk8_solution* solution) {
  return solution ? solution->solution.t_first() : std::numeric_limits<double>::quiet_NaN();
}

double erk8_solution_t_last(const erk8_solution* solution) {
  return solution ? solution->solution.t_last() : std::numeric_limits<double>::quiet_NaN();
}

void erk8_solution_free(erk8_solution* solution) {
  if (solution == nullptr) return;
  if (solution->owner != nullptr) solution->owner->handed = nullptr;
  delete solution;
}

int erk8_stepper_new(erk8_rhs rhs, void* user_data, double t0, double t1, const double* y0,
                     std::size_t n, const erk8_options* options, erk8_stepper** stepper) {
  return guarded([&] {
    require_pointer(stepper, "stepper");
    *stepper = nullptr;
    const erk8_options no_arrays{};
    check_arrays(rhs, y0, n, options != nullptr ? *options : no_arrays);
    auto made = std::make_unique<erk8_stepper>();
    const erk8::StepOptions step_options =
        options != nullptr ? step_options_of(*options, n) : erk8::StepOptions{};
    made->stepper.emplace(CRhs{rhs, user_data, &made->evaluations}, t0, t1,
                          std::span<const double>(y0, n), step_options);
    made->code = code_of(made->stepper->status());
    *stepper = made.release();
    return ERK8_SUCCESS;
  });
}

void erk8_stepper_free(erk8_stepper* stepper) { delete stepper; }

int erk8_stepper_step(erk8_stepper* stepper) {
  return guarded([&] {
    require_pointer(stepper, "stepper");
    erk8_stepper& s = *stepper;
    if (s.interrupted) return record(ERK8_STOPPED, s.message.c_str());
    return stepping(s, [&] { return s.code = code_of(s.stepper->step()); });
  });
}

int erk8_stepper_status(const erk8_stepper* stepper) {
  return stepper ? stepper->code : ERK8_INVALID_INPUT;
}

const char* erk8_stepper_message(const erk8_stepper* stepper) {
  if (stepper == nullptr) return "";
  return stepper->interrupted ? stepper->message.c_str() : stepper->stepper->message().c_str();
}

double erk8_stepper_t(const erk8_stepper* stepper) {
  return stepper ? stepper->stepper->t() : std::numeric_limits<double>::quiet_NaN();
}

const double* erk8_stepper_y(const erk8_stepper* stepper) {
  return stepper ? stepper->stepper->y().data() : nullptr;
}

double erk8_stepper_t_previous(const erk8_stepper* stepper) {
  return stepper ? stepper->stepper->t_previous() : std::numeric_limits<double>::quiet_NaN();
}

double erk8_stepper_step_size(const erk8_stepper* stepper) {
  return stepper ? stepper->stepper->step_size() : std::numeric_limits<double>::quiet_NaN();
}

double erk8_stepper_next_step_size(const erk8_stepper* stepper) {
  return stepper ? stepper->stepper->next_step_size() : std::numeric_limits<double>::quiet_NaN();
}

int erk8_stepper_stiff_at(const erk8_stepper* stepper, double* t) {
  if (stepper == nullptr || !stepper->stepper->stiff_at()) return 0;
  if (t != nullptr) *t = *stepper->stepper->stiff_at();
  return 1;
}

int erk8_stepper_advanced(const erk8_stepper* stepper) {
  return stepper && stepper->stepper->advanced() ? 1 : 0;
}

erk8_counts erk8_stepper_counts(const erk8_stepper* stepper) {
  if (stepper == nullptr) return erk8_counts{};
  return counts_of(stepper->stepper->counts());
}

int erk8_stepper_dense(erk8_stepper* stepper, double t, double* out, std::size_t n_out) {
  return guarded([&] {
    erk8_stepper& s = usable(stepper, "erk8_stepper_dense");
    if (n_out > 0) require_pointer(out, "out");
    return stepping(s, [&] {
      s.stepper->dense().evaluate(t, std::span<double>(out, n_out));
      return ERK8_SUCCESS;
    });
  });
}

int erk8_stepper_restart(erk8_stepper* stepper, double t, const double* y, std::size_t n) {
  return guarded([&] {
    erk8_stepper& s = usable(stepper, "erk8_stepper_restart");
    if (n > 0) require_pointer(y, "y");
    return stepping(s, [&] {
      return s.code = code_of(s.stepper->restart(t, std::span<const double>(y, n)));
    });
  });
}

const char* erk8_last_message(void) { return last_text; }

}  // extern "C"
