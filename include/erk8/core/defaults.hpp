// The default settings of an integration, in one place: the core's settings, the modern face's
// options, the classic entry's reading of its zero slots, and through the options the C
// interface and the Python module take them from here.
#pragma once

#include "views.hpp"

namespace erk8::core::defaults {

inline constexpr double rtol = 1e-6;              // relative tolerance
inline constexpr double atol = 1e-6;              // absolute tolerance
inline constexpr Count max_steps = 100000;        // trial steps beyond which the run ends
inline constexpr double uround = 2.3e-16;         // rounding unit
inline constexpr double safety = 0.9;             // safety factor of the controller
inline constexpr double beta = 0.0;               // stabilisation of the controller
inline constexpr double min_step_ratio = 0.333;   // smallest ratio of new to old step
inline constexpr double max_step_ratio = 6.0;     // largest ratio of new to old step
inline constexpr Count stiffness_period = 1000;   // accepted steps between stiffness tests

}  // namespace erk8::core::defaults
