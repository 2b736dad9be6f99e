// The work of an integration: one type for the core's loop and every face that reports it.
#pragma once

#include "views.hpp"

namespace erk8 {

struct Counts {
  core::Count nfev = 0;     // evaluations of the right-hand side
  core::Count nstep = 0;    // trial steps
  core::Count naccept = 0;  // accepted steps
  core::Count nreject = 0;  // rejected steps after the first accepted one

  // Adds the work of another integration (an ensemble's totals).
  Counts& operator+=(const Counts& other) {
    nfev += other.nfev;
    nstep += other.nstep;
    naccept += other.naccept;
    nreject += other.nreject;
    return *this;
  }
  bool operator==(const Counts&) const = default;
};

}  // namespace erk8
