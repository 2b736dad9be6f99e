// The dense output of one accepted step, and the dense solution over a whole integration.
#pragma once

#include "compiler_checks.hpp"

#include <cassert>
#include <cstddef>
#include <span>
#include <vector>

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
class DenseStep {
 public:
  // Precondition: 8 blocks of coefficients, one value per component of layout in each.
  DenseStep(double t_begin, double h, std::span<const double> coefficients,
            const DenseLayout& layout)
      : t_begin_(t_begin), t_end_(t_begin + h), h_(h), coefficients_(coefficients),
        layout_(&layout) {
    assert(coefficients.size() == 8 * layout.size());
  }

  // The same interpolant, valid up to t_end: a point inside the step (where an event cut it) or
  // its end as the stepper reports it (exactly t1 for the last step, where t_begin + h may miss
  // it by a unit in the last place).
  DenseStep ending_at(double t_end) const {
    DenseStep cut = *this;
    cut.t_end_ = t_end;
    return cut;
  }

  double t_begin() const { return t_begin_; }
  double t_end() const { return t_end_; }
  double h() const { return h_; }
  std::span<const double> coefficients() const { return coefficients_; }

  // Component i at t; std::out_of_range for a t outside the step or a component without dense
  // output.
  double operator()(double t, std::size_t i) const;
  // Every component with dense output at t, in the order of the dense components.
  void evaluate(double t, std::span<double> out) const;
  std::vector<double> operator()(double t) const;

 private:
  void check(double t) const;

  double t_begin_;
  double t_end_;
  double h_;
  std::span<const double> coefficients_;
  const DenseLayout* layout_;
};

// The dense solution of an integration: the interpolant of every accepted step, found by binary
// search. Memory: 8 doubles per dense component and 3 more per step.
class Solution {
 public:
  // For a state of n components, keeping the listed ones (all when empty); std::invalid_argument
  // for a component >= n.
  Solution(std::size_t n, std::span<const std::size_t> components);

  // The interval it covers, in the order of integration; std::logic_error while it holds no step.
  double t_first() const;
  double t_last() const;
  std::size_t steps() const { return t_begin_.size(); }

  // As DenseStep's, for any t from t_first() to t_last() in either direction.
  double operator()(double t, std::size_t i) const;
  void evaluate(double t, std::span<double> out) const;
  std::vector<double> operator()(double t) const;

  // Stores the dense components of a step's interpolant for every component; steps come in the
  // order of integration. std::invalid_argument for a step of another number of components.
  void append(const DenseStep& step);
  // Stores a step of length zero at t: the solution of an empty interval, or the state after a
  // jump where the run ends. std::invalid_argument for a y of another number of components.
  void append_point(double t, std::span<const double> y);
  // The state jumps at the end of the last step stored (an event's action changed it): a t
  // exactly there takes the value of the next step, which starts from the changed state.
  void mark_jump() { jumps_.push_back(t_begin_.size() - 1); }
  // The steps marked so, in order.
  std::span<const std::size_t> jumps() const { return jumps_; }
  // The interpolant of step k; std::out_of_range for k >= steps().
  DenseStep step(std::size_t k) const;

 private:
  DenseStep containing(double t) const;

  DenseLayout layout_;
  std::vector<double> t_begin_;
  std::vector<double> t_end_;
  std::vector<double> h_;
  std::vector<double> coefficients_;
  std::vector<std::size_t> jumps_;  // the steps at whose end the state jumps, in order
};

}  // namespace erk8
