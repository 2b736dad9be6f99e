// The solver's public entry: decodes and checks the options, splits the workspace into the
// solver's vectors and runs the integration loop.
#include <erk8/core/defaults.hpp>
#include <erk8/core/number.hpp>

#include <climits>

#include "erk8_internal.hpp"
#include "rec.hpp"

namespace erk8 {

namespace {

// Option slot k, or 0 (the default) when the array is too short to hold it; the storage checks
// then report the length the array needs.
template <class Elem>
Elem option_slot(const rec::Checked<Elem>& array, int k) {
  return k <= array.bound() ? array(k) : Elem(0);
}

// A slot holding exactly 0 selects the option's default.
template <class Value>
Value or_default(Value slot, Value fallback) {
  return slot == Value(0) ? fallback : slot;
}

int saturated(Count count) { return count < INT_MAX ? static_cast<int>(count) : INT_MAX; }

}  // namespace

void ERK8(const int& N, FDERIV FDERIV, double& X, double* Y, const double& XEND,
          const double* RTOL, const double* ATOL, const int& ITOL, SOLOUT SOLOUT, const int& IOUT,
          double* WORK, const int& LWORK, int* IWORK, const int& LIWORK, double* RPAR, int* IPAR,
          int& IDID) {
  const RealArray W(WORK, LWORK, "WORK");
  const IntArray IW(IWORK, LIWORK, "IWORK");
  Count NFCN = 0;
  Count NSTEP = 0;
  Count NACCPT = 0;
  Count NREJCT = 0;
  bool invalid = false;

  const int IPRINT = or_default(option_slot(IW, 3), 6);
  // Writes a message about a bad input and marks the input as invalid.
  const auto refuse = [&](const auto&... items) {
    if (IPRINT > 0) rec::rec_print_list(IPRINT, items...);
    invalid = true;
  };

  if (FDERIV == nullptr) refuse(" WRONG INPUT: FDERIV IS NULL");
  if (SOLOUT == nullptr && IOUT != 0) refuse(" WRONG INPUT: SOLOUT IS NULL WITH IOUT=", IOUT);

  const int NMAX = or_default(option_slot(IW, 1), int{core::defaults::max_steps});
  if (NMAX <= 0) refuse(" WRONG INPUT IWORK(1)=", option_slot(IW, 1));

  const int METH = or_default(option_slot(IW, 2), 1);
  if (METH <= 0 || METH >= 4) refuse(" CURIOUS INPUT IWORK(2)=", option_slot(IW, 2));

  // A negative period switches the stiffness test off: NMAX + 10 exceeds every count of
  // accepted steps the loop can reach.
  Count NSTIFF = or_default(option_slot(IW, 4), int{core::defaults::stiffness_period});
  if (NSTIFF < 0) NSTIFF = Count(NMAX) + 10;

  const int NRDENS = option_slot(IW, 5);
  if (NRDENS < 0 || NRDENS > N) {
    refuse(" CURIOUS INPUT IWORK(5)=", NRDENS);
  } else {
    if (NRDENS > 0 && IOUT < 2 && IPRINT > 0) {
      rec::rec_print_list(IPRINT, " WARNING: PUT IOUT=2 OR IOUT=3 FOR DENSE OUTPUT ");
    }
    if (NRDENS == N && Count(NRDENS) + 20 <= LIWORK) {
      for (int i = 1; i <= NRDENS; ++i) IW(20 + i) = i;
    }
  }

  const double UROUND = or_default(option_slot(W, 1), default_uround<double>());
  // Each must lie strictly inside its range; the conditions are written so that NaN fails them.
  if (!(UROUND > 1.0e-35 && UROUND < 1.0)) {
    refuse(" WHICH MACHINE DO YOU HAVE? YOUR UROUND WAS:", option_slot(W, 1));
  }
  const double SAFE = or_default(option_slot(W, 2), core::defaults::safety);
  if (!(SAFE < 1.0 && SAFE > 1.0e-4)) {
    refuse(" CURIOUS INPUT FOR SAFETY FACTOR WORK(2)=", option_slot(W, 2));
  }
  const double FAC1 = or_default(option_slot(W, 3), core::defaults::min_step_ratio);
  const double FAC2 = or_default(option_slot(W, 4), core::defaults::max_step_ratio);
  double BETA = core::defaults::beta;
  if (option_slot(W, 5) > 0.0) {
    BETA = option_slot(W, 5);
    if (BETA > 0.2) refuse(" CURIOUS INPUT FOR BETA: WORK(5)=", option_slot(W, 5));
  }
  double HMAX = or_default(option_slot(W, 6), XEND - X);
  double H = option_slot(W, 7);

  // The workspace: K1 ... K10, Y1 and CONT in WORK from slot 21, ICOMP in IWORK from slot 21.
  const Count MINWORK = 20 + 11 * Count(N) + 8 * Count(NRDENS);
  if (MINWORK > LWORK) refuse(" INSUFFICIENT STORAGE FOR WORK, MIN. LWORK=", MINWORK);
  const Count MINIWORK = Count(NRDENS) + 20;
  if (MINIWORK > LIWORK) {
    refuse(" INSUFFICIENT STORAGE FOR IWORK, MIN. LIWORK=", MINIWORK);
  } else if (NRDENS >= 0 && NRDENS < N) {
    // With fewer dense components than N the caller lists them in IWORK(21 ...).
    for (int J = 1; J <= NRDENS; ++J) {
      const int IC = IW(20 + J);
      if (IC < 1 || IC > N) refuse(" WRONG INPUT: ICOMP POSITION", J, "HOLDS COMPONENT", IC);
    }
  }

  if (invalid) {
    IDID = -1;
    return;
  }

  const auto vector = [&](int j, const char* name) { return W.slice(21 + (j - 1) * N, N, name); };
  ERK8CO(N, FDERIV, X, RealArray(Y, N, "Y"), XEND, HMAX, H,
         ConstRealArray(RTOL, ITOL == 0 ? 1 : N, "RTOL"),
         ConstRealArray(ATOL, ITOL == 0 ? 1 : N, "ATOL"), ITOL, IPRINT, SOLOUT, IOUT, IDID, NMAX,
         UROUND, METH, NSTIFF, SAFE, BETA, FAC1, FAC2, vector(1, "K1"), vector(2, "K2"),
         vector(3, "K3"), vector(4, "K4"), vector(5, "K5"), vector(6, "K6"), vector(7, "K7"),
         vector(8, "K8"), vector(9, "K9"), vector(10, "K10"), vector(11, "Y1"),
         W.slice(21 + 11 * N, 8 * NRDENS, "CONT"), IW.slice(21, NRDENS, "ICOMP"), NRDENS, RPAR,
         IPAR, NFCN, NSTEP, NACCPT, NREJCT);
  W(7) = H;
  IW(17) = saturated(NFCN);
  IW(18) = saturated(NSTEP);
  IW(19) = saturated(NACCPT);
  IW(20) = saturated(NREJCT);
}

}  // namespace erk8
