// The modern face of the ERK8 solver: solve(), Stepper, Solution, Options, Result, events and ensembles.
#pragma once

#include "compiler_checks.hpp"

#include "dense_step.hpp"
#include "ensemble.hpp"
#include "events.hpp"
#include "invalid_input.hpp"
#include "options.hpp"
#include "solve.hpp"
#include "status.hpp"
#include "stepper.hpp"
#include "validate.hpp"
