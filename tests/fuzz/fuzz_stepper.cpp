// Fuzz target for the Stepper and the dense solution built from its steps: the problem and its
// options come from the input, the right-hand side may throw at an evaluation the input chooses,
// and the input orders the calls (step, dense output inside and outside the step, appending to a
// Solution, its evaluation and steps). Findings: a sanitizer report, an undocumented status or
// exception, and a broken promise of the Stepper's:
// - after an accepted step, dense() covers [t_previous(), t()] and gives the step's start state
//   at its start, exactly; after a stiff stop it starts at t() with y() there;
// - after a failed step(), dense() gives the last step unchanged or refuses (std::logic_error);
// - after an exception of the right-hand side, step() and dense() refuse.
#include <erk8/erk8.hpp>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fuzz_problem.hpp"

namespace {

using namespace fuzz;

struct Fault {};

// The problem's right-hand side, which throws Fault at evaluation number throw_at (0: never).
struct Faulty {
  Rhs rhs;
  std::int64_t* calls;
  std::int64_t throw_at;
  void operator()(double t, std::span<const double> y, std::span<double> f) const {
    if (++*calls == throw_at) throw Fault{};
    rhs(t, y, f);
  }
};

using FuzzStepper = erk8::Stepper<Faulty>;

void require(bool promise) {
  if (!promise) std::abort();
}

// True when the call was refused with std::logic_error.
template <class Call>
bool refused(Call call) {
  try {
    call();
  } catch (const std::logic_error&) {
    return true;
  }
  return false;
}

// What the driver knows of the last accepted step: its start state, and whether its dense output
// was asked for.
struct Seen {
  std::vector<double> start_state;
  bool prepared = false;
};

class Driver {
 public:
  Driver(Input& in, FuzzStepper& stepper, std::size_t n) : in_(in), s_(stepper), n_(n) {}

  // One call the input chooses; false once the run is over and nothing more is worth trying.
  bool act() {
    switch (in_.byte() % 6) {
      case 0:
      case 1: return step();
      case 2:
      case 3: dense(); return true;
      case 4: keep(); return true;
      default: evaluate(); return true;
    }
  }

  void after_exception() {
    require(refused([&] { s_.step(); }));
    require(refused([&] { s_.dense(); }));
  }

 private:
  bool step() {
    const std::vector<double> before(s_.y().begin(), s_.y().end());
    const erk8::Status status = s_.step();
    require(status == erk8::Status::running || documented(status));
    if (s_.advanced()) {
      seen_ = Seen{before, false};
    } else if (status == erk8::Status::stiff) {
      stiff_stop_ = true;
    }
    return status == erk8::Status::running || in_.flag();
  }

  // The stepper's dense output, checked; none when it is refused as promised.
  std::optional<erk8::DenseStep> checked_dense() {
    std::optional<erk8::DenseStep> d;
    if (refused([&] { d.emplace(s_.dense()); })) {
      // Before the first step; or a failed step() lost the last step before it was asked for.
      const erk8::Status status = s_.status();
      require(s_.counts().naccept == 0 || (status != erk8::Status::running &&
                                           !erk8::succeeded(status) && !seen_.prepared));
      return std::nullopt;
    }
    require(s_.counts().naccept > 0);
    if (stiff_stop_) {
      require(d->t_begin() == s_.t() && (*d)(s_.t(), 0) == s_.y()[0]);
    } else {
      require(d->t_begin() == s_.t_previous() && d->t_end() == s_.t());
      require((*d)(d->t_begin(), 0) == seen_.start_state[0]);
      seen_.prepared = true;
    }
    return d;
  }

  void dense() {
    const std::optional<erk8::DenseStep> d = checked_dense();
    if (!d) return;
    const double t = in_.real(d->t_begin() + 0.5 * d->h());
    try {
      sink_ = (*d)(t, in_.byte() % (n_ + 1));
    } catch (const std::out_of_range&) {
    }
  }

  // Appends the last step's dense output to the solution, in the order of integration.
  void keep() {
    if (stiff_stop_) return;
    const std::optional<erk8::DenseStep> d = checked_dense();
    if (d && (solution_.steps() == 0 || solution_.t_last() == d->t_begin())) solution_.append(*d);
  }

  void evaluate() {
    if (solution_.steps() == 0) return;
    const double t = in_.real(solution_.t_last());
    try {
      sink_ = solution_(t, in_.byte() % (n_ + 1));
      sink_ = solution_.step(in_.byte() % (solution_.steps() + 1)).t_end();
    } catch (const std::out_of_range&) {
    }
  }

  Input& in_;
  FuzzStepper& s_;
  std::size_t n_;
  erk8::Solution solution_{n_, {}};
  Seen seen_;
  bool stiff_stop_ = false;
  volatile double sink_ = 0.0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Problem p = decode_problem(in);
  std::int64_t calls = 0;
  const std::int64_t throw_at = in.flag() ? in.integer(0, 0, 200) : 0;
  std::optional<FuzzStepper> stepper;
  try {
    stepper.emplace(Faulty{p.rhs, &calls, throw_at}, p.t0, p.t1, p.y0, p.options);
  } catch (const erk8::invalid_input&) {
    return 0;
  } catch (const Fault&) {
    return 0;
  }
  Driver driver(in, *stepper, p.y0.size());
  try {
    for (int k = 0; k < 2 * kMaxSteps && driver.act(); ++k) {
    }
  } catch (const Fault&) {
    driver.after_exception();
  }
  return 0;
}
