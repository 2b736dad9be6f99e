// The classic face's one piece of global state: the step that the dense output describes.
#include "erk8.hpp"

namespace erk8 {

StepRecord STEPREC;

}  // namespace erk8
