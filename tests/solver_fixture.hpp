// Storage for the solver's stage vectors in tests of the step, the dense output and HINIT.
#pragma once

#include <vector>

#include "erk8_internal.hpp"

namespace erk8::tests {

struct Workspace {
  explicit Workspace(int n, int nrdens = 0)
      : N(n), NRDENS(nrdens), store(11 * n, 0.0), Y(n, 0.0), CONT(8 * nrdens, 0.0),
        ICOMP(nrdens, 0) {
    for (int j = 0; j < nrdens; ++j) ICOMP[j] = j + 1;
  }
  RealArray vector(int j, const char* name) { return RealArray(store.data() + (j - 1) * N, N, name); }
  StageVectors stages() {
    return {vector(1, "K1"), vector(2, "K2"), vector(3, "K3"), vector(4, "K4"),
            vector(5, "K5"), vector(6, "K6"), vector(7, "K7"), vector(8, "K8"),
            vector(9, "K9"), vector(10, "K10"), vector(11, "Y1")};
  }
  RealArray y() { return RealArray(Y.data(), N, "Y"); }
  RealArray cont() { return RealArray(CONT.data(), 8 * NRDENS, "CONT"); }
  ConstIntArray icomp() { return ConstIntArray(ICOMP.data(), NRDENS, "ICOMP"); }

  int N;
  int NRDENS;
  std::vector<double> store;
  std::vector<double> Y;
  std::vector<double> CONT;
  std::vector<int> ICOMP;
};

}  // namespace erk8::tests
