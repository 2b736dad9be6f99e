// The dense output of one accepted step, and the dense solution over a whole integration.
#pragma once

#include "compiler_checks.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dense.hpp"
#include "core/views.hpp"
#include "number_text.hpp"
#include "orientation.hpp"

namespace [[gnu::visibility("default")]] erk8 {

// Which components have dense output: position[i] is the place of component i among them, or -1.
class DenseLayout {
 public:
  DenseLayout() = default;
  // The components of a state of n (all when empty); std::invalid_argument for one >= n.
  DenseLayout(std::size_t n, std::span<const std::size_t> components);
  std::size_t size() const { return components_.size(); }
  std::size_t state_size() const { return position_.size(); }
  int position(std::size_t component) const;  // throws std::out_of_range when it has none
  const std::vector<int>& components_one_based() const { return components_; }

 private:
  std::vector<int> position_;
  std::vector<int> components_;  // 1-based, as the core lists them
};

// The order-7 interpolant of one step, valid for t from t_begin() to t_end(). It refers to the
// coefficients in the stepper or solution that made it.
template <class T>
class BasicDenseStep {
 public:
  // Precondition: 8 blocks of coefficients, one value per component of layout in each.
  BasicDenseStep(T t_begin, T h, std::span<const T> coefficients,
            const DenseLayout& layout)
      : t_begin_(t_begin), t_end_(t_begin + h), h_(h), coefficients_(coefficients),
        layout_(&layout) {
    assert(coefficients.size() == 8 * layout.size());
  }

  // The same interpolant, valid up to t_end: a point inside the step (where an event cut it) or
  // its end as the stepper reports it (exactly t1 for the last step, where t_begin + h may miss
  // it by a unit in the last place).
  BasicDenseStep ending_at(T t_end) const {
    BasicDenseStep cut = *this;
    cut.t_end_ = t_end;
    return cut;
  }

  T t_begin() const { return t_begin_; }
  T t_end() const { return t_end_; }
  T h() const { return h_; }
  std::span<const T> coefficients() const { return coefficients_; }

  // Component i at t; std::out_of_range for a t outside the step or a component without dense
  // output.
  T operator()(T t, std::size_t i) const;
  // Every component with dense output at t, in the order of the dense components.
  void evaluate(T t, std::span<T> out) const;
  std::vector<T> operator()(T t) const;

 private:
  void check(T t) const;

  T t_begin_;
  T t_end_;
  T h_;
  std::span<const T> coefficients_;
  const DenseLayout* layout_;
};

// The dense solution of an integration: the interpolant of every accepted step, found by binary
// search. Memory: 8 doubles per dense component and 3 more per step.
template <class T>
class BasicSolution {
 public:
  // For a state of n components, keeping the listed ones (all when empty); std::invalid_argument
  // for a component >= n.
  BasicSolution(std::size_t n, std::span<const std::size_t> components);

  // The interval it covers, in the order of integration; std::logic_error while it holds no step.
  T t_first() const;
  T t_last() const;
  std::size_t steps() const { return t_begin_.size(); }

  // As DenseStep's, for any t from t_first() to t_last() in either direction.
  T operator()(T t, std::size_t i) const;
  void evaluate(T t, std::span<T> out) const;
  std::vector<T> operator()(T t) const;

  // Stores the dense components of a step's interpolant for every component; steps come in the
  // order of integration. std::invalid_argument for a step of another number of components.
  void append(const BasicDenseStep<T>& step);
  // Stores a step of length zero at t: the solution of an empty interval, or the state after a
  // jump where the run ends. std::invalid_argument for a y of another number of components.
  void append_point(T t, std::span<const T> y);
  // The state jumps at the end of the last step stored (an event's action changed it): a t
  // exactly there takes the value of the next step, which starts from the changed state.
  void mark_jump() { jumps_.push_back(t_begin_.size() - 1); }
  // The steps marked so, in order.
  std::span<const std::size_t> jumps() const { return jumps_; }
  // The interpolant of step k; std::out_of_range for k >= steps().
  BasicDenseStep<T> step(std::size_t k) const;

 private:
  BasicDenseStep<T> containing(T t) const;

  DenseLayout layout_;
  std::vector<T> t_begin_;
  std::vector<T> t_end_;
  std::vector<T> h_;
  std::vector<T> coefficients_;
  std::vector<std::size_t> jumps_;  // the steps at whose end the state jumps, in order
};

using DenseStep = BasicDenseStep<double>;
using Solution = BasicSolution<double>;

namespace detail {
// Refuses a step or point of another number of components than the solution's state.
void require_state_size(std::size_t size, std::size_t n, const char* what);
}  // namespace detail

template <class T>
void BasicDenseStep<T>::check(T t) const {
  if (!detail::Orientation<T>::of_step(h_).within(t, t_begin_, t_end())) {
    throw std::out_of_range("erk8: t = " + detail::number(t) + " lies outside the step from " +
                            detail::number(t_begin_) + " to " + detail::number(t_end()));
  }
}

template <class T>
T BasicDenseStep<T>::operator()(T t, std::size_t i) const {
  check(t);
  const int n = static_cast<int>(layout_->size());
  const core::Plain<const T> R(coefficients_.data(), 8 * n);
  return core::dense_value(R, n, layout_->position(i) + 1, t, t_begin_, h_);
}

template <class T>
void BasicDenseStep<T>::evaluate(T t, std::span<T> out) const {
  check(t);
  const int n = static_cast<int>(layout_->size());
  if (out.size() != layout_->size()) {
    throw std::invalid_argument("erk8: dense output of " + std::to_string(n) +
                                " components into " + std::to_string(out.size()) + " places");
  }
  const core::Plain<const T> R(coefficients_.data(), 8 * n);
  for (int j = 1; j <= n; ++j) out[j - 1] = core::dense_value(R, n, j, t, t_begin_, h_);
}

template <class T>
std::vector<T> BasicDenseStep<T>::operator()(T t) const {
  std::vector<T> out(layout_->size());
  evaluate(t, out);
  return out;
}

template <class T>
BasicSolution<T>::BasicSolution(std::size_t n, std::span<const std::size_t> components)
    : layout_(n, components) {}

template <class T>
T BasicSolution<T>::t_first() const {
  if (t_begin_.empty()) {
    throw std::logic_error("erk8: Solution::t_first: the solution holds no step");
  }
  return t_begin_.front();
}

template <class T>
T BasicSolution<T>::t_last() const {
  if (t_end_.empty()) {
    throw std::logic_error("erk8: Solution::t_last: the solution holds no step");
  }
  return t_end_.back();
}

template <class T>
BasicDenseStep<T> BasicSolution<T>::step(std::size_t k) const {
  if (k >= steps()) {
    throw std::out_of_range("erk8: step " + std::to_string(k) + " of a solution of " +
                            std::to_string(steps()) + " steps");
  }
  const std::size_t width = 8 * layout_.size();
  return BasicDenseStep<T>(t_begin_[k], h_[k],
                   std::span<const T>(coefficients_).subspan(k * width, width), layout_)
      .ending_at(t_end_[k]);
}

template <class T>
BasicDenseStep<T> BasicSolution<T>::containing(T t) const {
  if (t_begin_.empty()) throw std::out_of_range("erk8: the solution holds no step");
  const detail::Orientation<T> along(t_first(), t_last());
  if (!along.within(t, t_first(), t_last())) {
    throw std::out_of_range("erk8: t = " + detail::number(t) + " lies outside the solution from " +
                            detail::number(t_first()) + " to " + detail::number(t_last()));
  }
  // The first step whose end is not before t: step k covers (t_begin, t_end], or
  // [t_begin, t_end) when the state jumps at its end.
  const auto past = [&](std::size_t k) {
    const T beyond = along.beyond(t, t_end_[k]);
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

template <class T>
T BasicSolution<T>::operator()(T t, std::size_t i) const { return containing(t)(t, i); }
template <class T>
void BasicSolution<T>::evaluate(T t, std::span<T> out) const { containing(t).evaluate(t, out); }
template <class T>
std::vector<T> BasicSolution<T>::operator()(T t) const { return containing(t)(t); }

template <class T>
void BasicSolution<T>::append(const BasicDenseStep<T>& step) {
  // The step holds every component; keep the blocks of the dense components.
  const std::size_t all = step.coefficients().size() / 8;
  detail::require_state_size(all, layout_.state_size(), "a step");
  t_begin_.push_back(step.t_begin());
  t_end_.push_back(step.t_end());
  h_.push_back(step.h());
  for (std::size_t block = 0; block < 8; ++block) {
    for (int component : layout_.components_one_based()) {
      coefficients_.push_back(step.coefficients()[block * all + (component - 1)]);
    }
  }
}

template <class T>
void BasicSolution<T>::append_point(T t, std::span<const T> y) {
  detail::require_state_size(y.size(), layout_.state_size(), "a point");
  t_begin_.push_back(t);
  t_end_.push_back(t);
  h_.push_back(0.0);
  for (int component : layout_.components_one_based()) coefficients_.push_back(y[component - 1]);
  coefficients_.resize(coefficients_.size() + 7 * layout_.size(), 0.0);
}

// Compiled once in the library for double.
extern template class BasicDenseStep<double>;
extern template class BasicSolution<double>;

}  // namespace erk8
