// The checks of an integration's input, made once before anything is integrated.
#pragma once

#include "compiler_checks.hpp"

#include <span>

#include "options.hpp"

namespace [[gnu::visibility("default")]] erk8 {

// Throws invalid_input listing every problem of the initial point, the interval and the
// controller's options; returns when there is none.
void validate(double t0, double t1, std::span<const double> y0, const StepOptions& options);
// The same, and the problems of the output options and the events as well.
void validate(double t0, double t1, std::span<const double> y0, const Options& options);

}  // namespace erk8
