// Where the step that the dense output describes begins, and its signed length.
#pragma once

namespace erk8 {

template <class T>
struct BasicStepRecord {
  T XBEG = 0.0;
  T HLAST = 0.0;
};
using StepRecord = BasicStepRecord<double>;

}  // namespace erk8
