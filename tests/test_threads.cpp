// Integrations on the modern face share no state: threads solving different problems at the same
// time get the results of serial runs, bit for bit.
#include <gtest/gtest.h>

#include <erk8/erk8.hpp>

#include <thread>
#include <vector>

#include "modern_problems.hpp"

namespace erk8::tests {
namespace {

constexpr int THREADS = 8;
constexpr int REPEATS = 100;

// Problem k: the oscillator with its own eps, a grid and the dense solution.
Result solve_problem(int k) {
  Options o;
  o.rtol = 1e-8;
  o.atol = 1e-8;
  o.dense_output = true;
  o.t_eval = {0.25, 0.5, 1.0};
  Oscillator f;
  f.eps = 0.1 / (k + 1);
  return solve(f, 0.0, 1.0, std::vector<double>{2.0, 0.0}, o);
}

// What must agree bit for bit: the final state, the counts, the grid and a dense value.
std::vector<double> fingerprint(const Result& r) {
  std::vector<double> print = r.y;
  print.insert(print.end(), r.y_eval.begin(), r.y_eval.end());
  print.push_back(static_cast<double>(r.counts.nfev));
  print.push_back(static_cast<double>(r.counts.naccept));
  print.push_back(r.next_step_size);
  print.push_back((*r.solution)(0.7, 1));
  return print;
}

TEST(Threads, ParallelSolvesEqualSerialOnes) {
  std::vector<std::vector<double>> serial;
  for (int k = 0; k < THREADS; ++k) serial.push_back(fingerprint(solve_problem(k)));
  std::vector<int> mismatches(THREADS, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < THREADS; ++k) {
    threads.emplace_back([k, &serial, &mismatches] {
      for (int repeat = 0; repeat < REPEATS; ++repeat) {
        if (fingerprint(solve_problem(k)) != serial[k]) ++mismatches[k];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < THREADS; ++k) EXPECT_EQ(mismatches[k], 0) << "problem " << k;
}

}  // namespace
}  // namespace erk8::tests
