// One call of ERK8 with every argument at hand and the records of its message unit captured.
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "erk8.hpp"
#include "rec.hpp"

namespace erk8::tests {

// y' = -y for every component.
inline void decay(const int& N, const double&, const double* Y, double* F, double*, int*) {
  for (int i = 0; i < N; ++i) F[i] = -Y[i];
}

inline void silent(const int&, const double&, const double&, const double*, const int&,
                   const double*, const int*, const int&, double*, int*, int&, double&) {}

struct Call {
  // Raising N means resizing Y as well, since decay reads Y[0] to Y[N-1] with no bounds check.
  int N = 2;
  FDERIV f = decay;
  double X = 0.0;
  double XEND = 1.0;
  std::vector<double> Y{1.0, 2.0};
  std::vector<double> RTOL{1e-6, 1e-6};
  std::vector<double> ATOL{1e-6, 1e-6};
  int ITOL = 0;
  SOLOUT solout = silent;
  int IOUT = 0;
  // Room for more than the 11*N + 20 slots of a plain run, which is 42 at N = 2.
  std::vector<double> WORK = std::vector<double>(80, 0.0);
  std::vector<int> IWORK = std::vector<int>(40, 0);
  std::vector<double> RPAR{0.0};
  std::vector<int> IPAR{0};
  int IDID = 0;
  std::string messages;  // what unit 6 received

  // Slots count from 1 as in Fortran, so work(1) is WORK[0] and slot 0 is out of range.
  double& work(int slot) { return WORK[slot - 1]; }
  int& iwork(int slot) { return IWORK[slot - 1]; }
  // The counters sit in slots 17 to 20 of IWORK, so they mean something only after run().
  int NFCN() const { return IWORK[16]; }
  int NSTEP() const { return IWORK[17]; }
  int NACCPT() const { return IWORK[18]; }
  int NREJCT() const { return IWORK[19]; }

  // The solver works directly on the members: Y then holds the final state, and a second run()
  // starts from it unless the test resets X and Y.
  Call& run() {
    std::ostringstream out;
    rec::rec_attach_unit(6, out);
    ERK8(N, f, X, Y.data(), XEND, RTOL.data(), ATOL.data(), ITOL, solout, IOUT, WORK.data(),
         static_cast<int>(WORK.size()), IWORK.data(), static_cast<int>(IWORK.size()),
         RPAR.data(), IPAR.data(), IDID);
    // Unit 6 must let go of the local stream before it is destroyed on return.
    rec::rec_detach_unit(6);
    messages = out.str();
    return *this;
  }

  // A final newline adds no empty entry: "A\nB\n" gives two lines, and empty messages give none.
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream in(messages);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
};

}  // namespace erk8::tests
