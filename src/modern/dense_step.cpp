// Evaluation of the dense output of one step and of a whole integration.
#include <erk8/core/dense.hpp>
#include <erk8/core/views.hpp>
#include <erk8/dense_step.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>

#include <erk8/number_text.hpp>

namespace erk8 {

using detail::number;

// Links the components of a state, counted from 0, with the slots of its dense output. The
// constructor fills components_ with each slot's component, counted from 1, and position_ with the
// inverse, where -1 marks a component without a slot; position() then looks slots up. With n = 3
// and components {2, 0}, components_ is {3, 1} and position_ is {1, -1, 0}.
DenseLayout::DenseLayout(std::size_t n, std::span<const std::size_t> components)
    : position_(n, -1) {
  if (components.empty()) {
    for (std::size_t i = 0; i < n; ++i) components_.push_back(static_cast<int>(i + 1));
  } else {
    for (std::size_t c : components) {
      if (c >= n) {
        throw std::invalid_argument("erk8: dense component " + std::to_string(c) +
                                    " of a state of " + std::to_string(n) + " components");
      }
      components_.push_back(static_cast<int>(c + 1));
    }
  }
  // A component listed twice keeps both slots in components_, while position_ ends with the later
  // one.
  for (std::size_t j = 0; j < components_.size(); ++j) {
    position_[components_[j] - 1] = static_cast<int>(j);
  }
}

int DenseLayout::position(std::size_t component) const {
  // The range test must come first, as it guards the read of position_.
  if (component >= position_.size() || position_[component] < 0) {
    throw std::out_of_range("erk8: no dense output for component " + std::to_string(component));
  }
  return position_[component];
}

template class BasicDenseStep<double>;
template class BasicSolution<double>;

namespace detail {

void require_state_size(std::size_t size, std::size_t n, const char* what) {
  if (size != n) {
    throw std::invalid_argument("erk8::Solution: " + std::string(what) + " of " +
                                std::to_string(size) + " components for a state of " +
                                std::to_string(n));
  }
}

}  // namespace detail

}  // namespace erk8
