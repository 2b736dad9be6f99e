// The event search of solve() for double, compiled once in the library.
#include <erk8/event_locator.hpp>

namespace erk8::detail {

template class BasicEventLocator<double>;
template std::vector<std::string> event_problems(const std::vector<Event>& events);

}  // namespace erk8::detail
