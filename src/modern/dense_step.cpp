// Evaluation of the dense output of one step and of a whole integration.
#include <erk8/core/dense.hpp>
#include <erk8/core/views.hpp>
#include <erk8/dense_step.hpp>
#include <erk8/orientation.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "number.hpp"

namespace erk8 {

using detail::number;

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
  for (std::size_t j = 0; j < components_.size(); ++j) {
    position_[components_[j] - 1] = static_cast<int>(j);
  }
}

int DenseLayout::position(std::size_t component) const {
  if (component >= position_.size() || position_[component] < 0) {
    throw std::out_of_range("erk8: no dense output for component " + std::to_string(component));
  }
  return position_[component];
}

void DenseStep::check(double t) const {
  if (!detail::Orientation::of_step(h_).within(t, t_begin_, t_end())) {
    throw std::out_of_range("erk8: t = " + number(t) + " lies outside the step from " +
                            number(t_begin_) + " to " + number(t_end()));
  }
}

double DenseStep::operator()(double t, std::size_t i) const {
  check(t);
  const int n = static_cast<int>(layout_->size());
  const core::Plain<const double> R(coefficients_.data(), 8 * n);
  return core::dense_value(R, n, layout_->position(i) + 1, t, t_begin_, h_);
}

void DenseStep::evaluate(double t, std::span<double> out) const {
  check(t);
  const int n = static_cast<int>(layout_->size());
  if (out.size() != layout_->size()) {
    throw std::invalid_argument("erk8: dense output of " + std::to_string(n) +
                                " components into " + std::to_string(out.size()) + " places");
  }
  const core::Plain<const double> R(coefficients_.data(), 8 * n);
  for (int j = 1; j <= n; ++j) out[j - 1] = core::dense_value(R, n, j, t, t_begin_, h_);
}

std::vector<double> DenseStep::operator()(double t) const {
  std::vector<double> out(layout_->size());
  evaluate(t, out);
  return out;
}

Solution::Solution(std::size_t n, std::span<const std::size_t> components)
    : layout_(n, components) {}

double Solution::t_first() const {
  if (t_begin_.empty()) {
    throw std::logic_error("erk8: Solution::t_first: the solution holds no step");
  }
  return t_begin_.front();
}

double Solution::t_last() const {
  if (t_end_.empty()) {
    throw std::logic_error("erk8: Solution::t_last: the solution holds no step");
  }
  return t_end_.back();
}

DenseStep Solution::step(std::size_t k) const {
  if (k >= steps()) {
    throw std::out_of_range("erk8: step " + std::to_string(k) + " of a solution of " +
                            std::to_string(steps()) + " steps");
  }
  const std::size_t width = 8 * layout_.size();
  return DenseStep(t_begin_[k], h_[k],
                   std::span<const double>(coefficients_).subspan(k * width, width), layout_)
      .ending_at(t_end_[k]);
}

DenseStep Solution::containing(double t) const {
  if (t_begin_.empty()) throw std::out_of_range("erk8: the solution holds no step");
  const detail::Orientation along(t_first(), t_last());
  if (!along.within(t, t_first(), t_last())) {
    throw std::out_of_range("erk8: t = " + number(t) + " lies outside the solution from " +
                            number(t_first()) + " to " + number(t_last()));
  }
  // The first step whose end is not before t: step k covers (t_begin, t_end], or
  // [t_begin, t_end) when the state jumps at its end.
  const auto past = [&](std::size_t k) {
    const double beyond = along.beyond(t, t_end_[k]);
    return beyond > 0.0 || (beyond == 0.0 && std::binary_search(jumps_.begin(), jumps_.end(), k));
  };
  std::size_t low = 0;
  std::size_t high = t_begin_.size() - 1;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (past(middle)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return step(low);
}

double Solution::operator()(double t, std::size_t i) const { return containing(t)(t, i); }
void Solution::evaluate(double t, std::span<double> out) const { containing(t).evaluate(t, out); }
std::vector<double> Solution::operator()(double t) const { return containing(t)(t); }

namespace {

// Refuses a step or point of another number of components than the solution's state.
void require_state_size(std::size_t size, std::size_t n, const char* what) {
  if (size != n) {
    throw std::invalid_argument("erk8::Solution: " + std::string(what) + " of " +
                                std::to_string(size) + " components for a state of " +
                                std::to_string(n));
  }
}

}  // namespace

void Solution::append(const DenseStep& step) {
  // The step holds every component; keep the blocks of the dense components.
  const std::size_t all = step.coefficients().size() / 8;
  require_state_size(all, layout_.state_size(), "a step");
  t_begin_.push_back(step.t_begin());
  t_end_.push_back(step.t_end());
  h_.push_back(step.h());
  for (std::size_t block = 0; block < 8; ++block) {
    for (int component : layout_.components_one_based()) {
      coefficients_.push_back(step.coefficients()[block * all + (component - 1)]);
    }
  }
}

void Solution::append_point(double t, std::span<const double> y) {
  require_state_size(y.size(), layout_.state_size(), "a point");
  t_begin_.push_back(t);
  t_end_.push_back(t);
  h_.push_back(0.0);
  for (int component : layout_.components_one_based()) coefficients_.push_back(y[component - 1]);
  coefficients_.resize(coefficients_.size() + 7 * layout_.size(), 0.0);
}

}  // namespace erk8
