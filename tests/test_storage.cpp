// The core's storage policies: every policy gives the same trajectory bit for bit (steps, grid,
// dense output, counts; fixed-size storage with and without the vectorisers), the padded block keeps its vectors apart modulo 4 KiB, fixed-size
// storage refuses a state of another size, and the loops' blocks cover every component.
#include <gtest/gtest.h>

#include <erk8/core/storage.hpp>
#include <erk8/erk8.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "modern_problems.hpp"

namespace erk8::tests {
namespace {

// Everything a run shows: each accepted step's end and state, a value of its dense output inside
// the step, the grid, and the result's counts and final state.
struct Trace {
  std::vector<double> ends;
  std::vector<double> states;
  std::vector<double> dense;
  Result result;
};

Options traced_options(Trace& trace) {
  Options o;
  o.rtol = 1.0e-9;
  o.atol = 1.0e-9;
  o.stiffness_period = 1;
  o.t_eval = {0.3, 0.7, 1.9};
  o.dense_output = true;
  o.observer = [&trace](const StepView& step) {
    trace.ends.push_back(step.t_end());
    trace.states.insert(trace.states.end(), step.y().begin(), step.y().end());
    const DenseStep d = step.dense();
    const std::vector<double> middle = d(d.t_begin() + 0.37 * d.h());
    trace.dense.insert(trace.dense.end(), middle.begin(), middle.end());
    return Observe::proceed;
  };
  return o;
}

template <class Y0, class F = Oscillator>
Trace traced_solve(const Y0& y0, F rhs = {}, bool per_component = false) {
  Trace trace;
  Options o = traced_options(trace);
  if (per_component) {
    o.rtol = std::vector<double>(y0.size(), 1.0e-9);
    o.atol = std::vector<double>(y0.size(), 1.0e-10);
  }
  trace.result = solve(rhs, 0.0, 2.0, y0, o);
  return trace;
}

void expect_same(const Trace& a, const Trace& b) {
  EXPECT_EQ(a.ends, b.ends);
  EXPECT_EQ(a.states, b.states);
  EXPECT_EQ(a.dense, b.dense);
  EXPECT_EQ(a.result.t_eval, b.result.t_eval);
  EXPECT_EQ(a.result.y_eval, b.result.y_eval);
  EXPECT_EQ(a.result.y, b.result.y);
  EXPECT_EQ(a.result.counts.nfev, b.result.counts.nfev);
  EXPECT_EQ(a.result.counts.nstep, b.result.counts.nstep);
  EXPECT_EQ(a.result.next_step_size, b.result.next_step_size);
  EXPECT_EQ((*a.result.solution)(1.234), (*b.result.solution)(1.234));
}

// A std::array state runs in fixed-size storage, a vector in the padded heap block.
TEST(Storage, FixedSizeStorageGivesTheHeapBlocksTrajectory) {
  const Trace heap = traced_solve(std::vector<double>{2.0, 0.0});
  const Trace fixed = traced_solve(std::array<double, 2>{2.0, 0.0});
  ASSERT_GT(heap.ends.size(), 100u);
  expect_same(heap, fixed);
}

// Seven bodies in the plane, body i of mass i attracting every other; the state is (x1..x7,
// y1..y7, x1'..x7', y1'..y7'): 28 components, more than the scalar step of fixed-size storage
// takes, in three blocks of 8 and one of 4.
struct Pleiades {
  void operator()(double, std::span<const double> y, std::span<double> f) const {
    constexpr int n = 7;
    for (int i = 0; i < 2 * n; ++i) f[i] = y[2 * n + i];
    for (int i = 0; i < n; ++i) {
      f[2 * n + i] = 0.0;
      f[3 * n + i] = 0.0;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const double dx = y[j] - y[i];
        const double dy = y[n + j] - y[n + i];
        const double r2 = dx * dx + dy * dy;
        const double scale = double(j + 1) / (r2 * std::sqrt(r2));
        f[2 * n + i] += scale * dx;
        f[3 * n + i] += scale * dy;
      }
    }
  }
};

constexpr std::array<double, 28> pleiades_y0{
    3.0, 3.0,  -1.0, -3.0, 2.0,   -2.0, 2.0, 3.0, -3.0, 2.0, 0.0, 0.0,  -4.0, 4.0,
    0.0, 0.0, 0.0,  0.0,  0.0,   1.75, -1.5, 0.0, 0.0,  0.0, -1.25, 1.0, 0.0,  0.0};

TEST(Storage, FixedSizeStorageOfThePleiadesGivesTheHeapBlocksTrajectory) {
  const std::vector<double> y0(pleiades_y0.begin(), pleiades_y0.end());
  for (const bool per_component : {false, true}) {
    SCOPED_TRACE(per_component ? "tolerances per component" : "scalar tolerances");
    const Trace heap = traced_solve(y0, Pleiades{}, per_component);
    const Trace fixed = traced_solve(pleiades_y0, Pleiades{}, per_component);
    ASSERT_GT(heap.ends.size(), 50u);
    expect_same(heap, fixed);
  }
}

// The stepper's dense output prepared after the step needs the step's start, which a swap of
// fixed-size vectors keeps as a swap of views does.
template <class Storage>
std::vector<double> stepper_trace() {
  Options o;
  o.rtol = 1.0e-8;
  o.atol = 1.0e-8;
  const std::array<double, 2> y0{1.0, 1.0};
  Stepper<ExpSin, Storage> stepper(ExpSin{}, 0.0, 3.0, std::span<const double>(y0), o);
  std::vector<double> trace;
  while (stepper.step() == Status::running) {
    const DenseStep d = stepper.dense();
    for (const double theta : {0.0, 0.5, 1.0}) {
      const std::vector<double> v = d(d.t_begin() + theta * d.h());
      trace.insert(trace.end(), v.begin(), v.end());
    }
    trace.push_back(stepper.t());
  }
  EXPECT_EQ(stepper.status(), Status::success);
  trace.push_back(static_cast<double>(stepper.counts().nfev));
  return trace;
}

TEST(Storage, StepperDenseOutputIsTheSameForEveryPolicy) {
  const std::vector<double> padded = stepper_trace<core::PaddedBlock>();
  EXPECT_EQ(stepper_trace<core::HeapBlock<0>>(), padded);
  EXPECT_EQ(stepper_trace<core::FixedArrays<2>>(), padded);
}

// A chain of coupled components of length 512, where unpadded vectors fall on the same address
// modulo 4096: the padding moves no bit.
struct Chain {
  void operator()(double, std::span<const double> y, std::span<double> f) const {
    const std::size_t n = y.size() / 2;
    for (std::size_t j = 0; j < n; ++j) f[j] = y[n + j];
    for (std::size_t j = 0; j < n; ++j) {
      const double left = j > 0 ? y[j - 1] : 0.0;
      const double right = j + 1 < n ? y[j + 1] : 0.0;
      const double stretch = left - 2.0 * y[j] + right;
      f[n + j] = stretch + 0.25 * stretch * stretch * stretch;
    }
  }
};

template <class Storage>
std::vector<double> chain_run() {
  std::vector<double> y0(512, 0.0);
  for (std::size_t j = 0; j < 256; ++j) y0[j] = 0.1 * std::sin(0.5 * double(j + 1));
  Options o;
  o.rtol = 1.0e-7;
  o.atol = 1.0e-7;
  Stepper<Chain, Storage> stepper(Chain{}, 0.0, 100.0, y0, o);
  std::vector<double> trace;
  while (stepper.step() == Status::running) trace.push_back(stepper.y()[7]);
  trace.insert(trace.end(), stepper.y().begin(), stepper.y().end());
  return trace;
}

TEST(Storage, PaddingMovesNoBit) {
  const std::vector<double> padded = chain_run<core::PaddedBlock>();
  ASSERT_GT(padded.size(), 512u + 20u);
  EXPECT_EQ(padded, chain_run<core::HeapBlock<0>>());
}

// Strides are multiples of 8 doubles, at least N + 8, and keep the twelve vectors' starts at
// least 8 doubles apart modulo 512 doubles (4 KiB).
TEST(Storage, PaddedStridesKeepTheVectorsApartModulo4KiB) {
  for (const std::size_t n : {1u, 2u, 8u, 248u, 256u, 504u, 512u, 1000u, 1024u, 4096u, 8192u}) {
    const std::size_t stride = core::PaddedBlock::stride_for(n);
    EXPECT_EQ(stride % 8, 0u) << n;
    EXPECT_GE(stride, n + 8) << n;
    for (std::size_t apart = 1; apart < 12; ++apart) {
      const std::size_t offset = apart * stride % 512;
      EXPECT_TRUE(offset >= 8 && offset <= 504) << "n " << n << " apart " << apart;
    }
  }
  EXPECT_EQ(core::HeapBlock<0>::stride_for(512), 512u);
}

// The core's loops visit every component once, in order, in blocks of 8 and a shorter last one.
TEST(Storage, BlocksCoverEveryComponentInOrder) {
  for (const int n : {0, 1, 7, 8, 9, 16, 17, 31}) {
    std::vector<int> visited;
    std::vector<int> places;
    std::vector<int> ends;
    core::each_block(
        n,
        [&](int i, int j) {
          visited.push_back(i);
          places.push_back(j);
        },
        [&](int count) { ends.push_back(count); });
    std::vector<int> expected_places;
    std::vector<int> expected_ends;
    for (int i = 0; i < n; ++i) expected_places.push_back(i % core::BLOCK);
    for (int left = n; left > 0; left -= core::BLOCK) expected_ends.push_back(std::min(left, core::BLOCK));
    std::vector<int> expected(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(visited, expected) << n;
    EXPECT_EQ(places, expected_places) << n;
    EXPECT_EQ(ends, expected_ends) << n;
  }
}

TEST(Storage, FixedSizeStorageRefusesAnotherSize) {
  const std::vector<double> y0{1.0, 2.0, 3.0};
  EXPECT_THROW((Stepper<Oscillator, core::FixedArrays<2>>(Oscillator{}, 0.0, 1.0, y0)),
               std::invalid_argument);
}

}  // namespace
}  // namespace erk8::tests
