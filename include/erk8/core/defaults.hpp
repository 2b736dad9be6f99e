// The default settings of an integration that do not depend on the number type, in one place:
// the core's settings, the modern face's options, the classic entry's reading of its zero slots,
// and through them the C interface and the Python module take them from here. The tolerances'
// and the rounding unit's defaults follow the number type: default_tolerance<T>() and
// default_uround<T>() in number.hpp.
#pragma once

#include "views.hpp"

namespace erk8::core::defaults {

inline constexpr Count max_steps = 100000;        // trial steps beyond which the run ends
inline constexpr double safety = 0.9;             // safety factor of the controller
inline constexpr double beta = 0.0;               // stabilisation of the controller
inline constexpr double min_step_ratio = 0.333;   // smallest ratio of new to old step
inline constexpr double max_step_ratio = 6.0;     // largest ratio of new to old step
inline constexpr Count stiffness_period = 1000;   // accepted steps between stiffness tests

}  // namespace erk8::core::defaults
