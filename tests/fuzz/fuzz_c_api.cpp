// Fuzz target for the C interface: the problem, every option, null pointers and array lengths
// come from the input, the right-hand side may end the run at an evaluation the input chooses,
// and the input orders what follows on the results: evaluations of the dense solution with
// any pointers and lengths, taking the solution, freeing it before or after its result, solving
// again into a result that was not freed, freeing a result twice. Findings: a sanitizer report
// (a leak among them), a code outside enum erk8_code, a result that contradicts its code.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "erk8.h"
#include "fuzz_input.hpp"

namespace {

constexpr int kMaxComponents = 6;
constexpr int kMaxGrid = 8;
constexpr std::int64_t kMaxSteps = 500;

void require(bool promise) {
  if (!promise) std::abort();
}

bool known(int code) { return code >= ERK8_INTERNAL_ERROR && code <= ERK8_STOPPED; }

// A linear, blow-up or NaN-producing right-hand side that returns stop_value at evaluation
// number stop_at (0: never).
struct RhsData {
  int kind;
  double a, b;
  std::int64_t calls;
  std::int64_t stop_at;
  int stop_value;
};

int rhs(double t, const double* y, double* dydt, size_t n, void* user_data) {
  auto& d = *static_cast<RhsData*>(user_data);
  if (++d.calls == d.stop_at) return d.stop_value;
  for (size_t i = 0; i < n; ++i) {
    switch (d.kind) {
      case 0: dydt[i] = d.a * y[i] + d.b * y[(i + 1) % n]; break;
      case 1: dydt[i] = 1.0 + y[i] * y[i]; break;
      default: dydt[i] = y[i] * std::log(d.b - t); break;
    }
  }
  return 0;
}

// Arrays at exactly the lengths the input gives, so that a read past them is a finding; or no
// array at all. Null pointers come from high bytes, so that an input of zeros is an ordinary call.
struct Arrays {
  std::vector<double> y0, rtol, atol, grid;
  std::vector<size_t> dense;
};

const double* pointer_or_null(fuzz::Input& in, const std::vector<double>& v) {
  return in.byte() >= 240 ? nullptr : v.data();
}

void decode_options(fuzz::Input& in, std::size_t n, Arrays& a, erk8_options& o) {
  require(erk8_options_init(&o) == ERK8_SUCCESS);
  o.rtol = in.real(o.rtol);
  o.atol = in.real(o.atol);
  if (in.flag()) {
    a.rtol.resize(n);
    for (double& v : a.rtol) v = in.real(1e-6);
    o.rtol_values = a.rtol.data();
  }
  if (in.flag()) {
    a.atol.resize(n);
    for (double& v : a.atol) v = in.real(1e-6);
    o.atol_values = a.atol.data();
  }
  o.max_steps = std::min<std::int64_t>(in.integer(100, -2, 1000), kMaxSteps);
  o.first_step = in.real(0.0, 0.01);
  o.max_step = in.real(0.0, 0.5);
  o.safety = in.real(o.safety);
  o.min_step_ratio = in.real(o.min_step_ratio);
  o.max_step_ratio = in.real(o.max_step_ratio);
  o.beta = in.real(0.0, 0.04);
  o.uround = in.real(o.uround);
  o.stiffness_period = in.integer(1000, -2, 20);
  o.stop_when_stiff = in.flag();
  o.dense_output = in.flag();
  a.dense.resize(static_cast<std::size_t>(std::clamp(in.integer(0, 0, kMaxComponents), 0, kMaxComponents)));
  for (size_t& c : a.dense) c = in.byte() % (n + 2);
  o.dense_components = in.byte() >= 240 ? nullptr : a.dense.data();
  o.n_dense_components = a.dense.size();
  a.grid.resize(static_cast<std::size_t>(std::clamp(in.integer(0, 0, kMaxGrid), 0, kMaxGrid)));
  for (double& t : a.grid) t = in.real(0.5);
  std::sort(a.grid.begin(), a.grid.end());
  o.t_eval = pointer_or_null(in, a.grid);
  o.n_eval = a.grid.size();
}

// A result as erk8_solve promised it for its code.
void check(const erk8_result& r, int code, std::size_t n, const erk8_options* o) {
  require(known(code) && r.code == code && r.message != nullptr);
  const bool integrated = code != ERK8_INVALID_INPUT && code != ERK8_STOPPED &&
                          code != ERK8_OUT_OF_MEMORY && code != ERK8_INTERNAL_ERROR;
  if (integrated) require(r.y != nullptr && r.n == n);
  if (o != nullptr) require(r.n_eval <= o->n_eval);
  if (r.solution != nullptr) {
    double value = 0.0;
    require(erk8_solution_eval_component(r.solution, erk8_solution_t_first(r.solution), 0,
                                         &value) != ERK8_INTERNAL_ERROR);
  }
}

class Driver {
 public:
  Driver(fuzz::Input& in, std::size_t n) : in_(in), n_(n) {}

  // One action on the results the input chooses; false when the input is done.
  bool act() {
    Slot& slot = slots_[in_.byte() % 2];
    switch (in_.byte() % 6) {
      case 0: solve(slot); return true;
      case 1: evaluate(slot.freed_by_hand ? nullptr : slot.r.solution); return true;
      case 2: evaluate(taken_); return true;
      case 3: take(slot); return true;
      case 4: release(slot); return true;
      default: return in_.flag();
    }
  }

  // Frees what is left, so that a leak is a finding.
  void finish() {
    for (Slot& slot : slots_) release(slot);
    erk8_solution_free(taken_);
  }

 private:
  // A result, and whether its solution was freed by hand while the result still points at it.
  struct Slot {
    erk8_result r{};
    bool freed_by_hand = false;
  };

  void release(Slot& slot) {
    erk8_result_free(&slot.r);
    require(slot.r.storage == nullptr && slot.r.solution == nullptr);
    slot.freed_by_hand = false;
  }

  // Solves into the slot's result, whether or not it was freed before.
  void solve(Slot& slot) {
    Arrays a;
    erk8_options o;
    a.y0.resize(n_);
    for (double& v : a.y0) v = in_.real(1.0);
    decode_options(in_, n_, a, o);
    data_ = RhsData{in_.byte() % 3, in_.real(-1.0), in_.real(2.0), 0,
                    in_.flag() ? in_.integer(0, 0, 100) : 0, in_.integer(1, -3, 3)};
    const double t0 = in_.real(0.0, 1.0), t1 = in_.real(1.0);
    const bool no_options = in_.byte() >= 240;
    const erk8_rhs f = in_.byte() >= 248 ? nullptr : rhs;
    if (in_.byte() >= 252) {
      require(erk8_solve(f, &data_, t0, t1, a.y0.data(), n_, &o, nullptr) == ERK8_INVALID_INPUT);
      return;
    }
    const int code = erk8_solve(f, &data_, t0, t1, pointer_or_null(in_, a.y0), n_,
                                no_options ? nullptr : &o, &slot.r);
    slot.freed_by_hand = false;
    check(slot.r, code, n_, no_options ? nullptr : &o);
  }

  void evaluate(const erk8_solution* s) {
    const double t = in_.real(s != nullptr ? erk8_solution_t_last(s) : 0.5);
    std::vector<double> out(in_.byte() % (n_ + 2));
    const int all = erk8_solution_eval(s, t, in_.flag() ? nullptr : out.data(), out.size());
    double value = 0.0;
    const int one = erk8_solution_eval_component(s, t, in_.byte() % (n_ + 1),
                                                 in_.flag() ? nullptr : &value);
    require(known(all) && known(one));
    if (all != ERK8_SUCCESS || one != ERK8_SUCCESS) require(erk8_last_message() != nullptr);
  }

  // Takes the result's solution, freeing the one taken before; or frees it by hand and leaves
  // the result pointing at it, which erk8_result_free must then leave alone.
  void take(Slot& slot) {
    if (slot.r.solution == nullptr || slot.freed_by_hand) return;
    if (in_.flag()) {
      erk8_solution_free(slot.r.solution);
      slot.freed_by_hand = true;
      return;
    }
    erk8_solution_free(taken_);
    taken_ = slot.r.solution;
    slot.r.solution = nullptr;
  }

  fuzz::Input& in_;
  std::size_t n_;
  RhsData data_{};
  Slot slots_[2];
  erk8_solution* taken_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Driver driver(in, static_cast<std::size_t>(std::clamp(in.integer(2, 0, kMaxComponents), 0,
                                                        kMaxComponents)));
  for (int k = 0; k < 16 && driver.act(); ++k) {
  }
  driver.finish();
  return 0;
}
