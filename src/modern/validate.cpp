// The checks of an integration's input for double, compiled once in the library.
#include <erk8/validate.hpp>

namespace erk8 {

template void validate(double, double, std::span<const double>, const StepOptions&);
template void validate(double, double, std::span<const double>, const Options&);

}  // namespace erk8
