// Where the step that the dense output describes begins, and its signed length.
#pragma once

namespace erk8 {

struct StepRecord {
  double XBEG = 0.0;
  double HLAST = 0.0;
};

}  // namespace erk8
