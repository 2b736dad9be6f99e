// The integration loop: set-up, step-size control, stiffness monitor, dense output and the
// output callback, and the five ways out with their messages.
#include <climits>
#include <cmath>
#include <limits>

#include "erk8_internal.hpp"
#include "rec.hpp"

namespace erk8 {

namespace {

// The stiffness monitor: counts stiff and non-stiff verdicts across the whole integration.
struct StiffnessMonitor {
  double STFRAT = 0.0;
  Count NSTHIT = 0;
  Count NNOHIT = 0;

  // Compares the derivative at the new solution (K4) with that at the twelfth-stage argument
  // (K3), both at the end of the step. Returns true on the fifteenth stiff verdict in a row
  // that six non-stiff verdicts have not interrupted.
  bool stiff_verdict(const int& N, const double& H, const StageVectors& K) {
    double SUMDF = 0.0;
    double SUMDY = 0.0;
    for (int i = 1; i <= N; ++i) {
      const double DF = K.K4(i) - K.K3(i);
      SUMDF = SUMDF + DF * DF;
      const double DY = K.K5(i) - K.Y1(i);
      SUMDY = SUMDY + DY * DY;
    }
    if (SUMDY > 0.0) STFRAT = std::fabs(H) * std::sqrt(SUMDF / SUMDY);
    if (STFRAT > 6.1) {
      NNOHIT = 0;
      NSTHIT = NSTHIT + 1;
      return NSTHIT == 15;
    }
    NNOHIT = NNOHIT + 1;
    if (NNOHIT == 6) NSTHIT = 0;
    return false;
  }
};

bool all_finite(const int& N, ConstRealArray V) {
  for (int i = 1; i <= N; ++i) {
    if (!std::isfinite(V(i))) return false;
  }
  return true;
}

void exit_header(const int& IPRINT, const double& X) {
  static const rec::Layout HEADER(R"((" EXIT OF ERK8 AT X=",E18.4))");
  rec::rec_print(IPRINT, HEADER, X);
}

}  // namespace

void ERK8CO(const int& N, FDERIV FDERIV, double& X, RealArray Y, const double& XEND, double& HMAX,
            double& H, ConstRealArray RTOL, ConstRealArray ATOL, const int& ITOL,
            const int& IPRINT, SOLOUT SOLOUT, const int& IOUT, int& IDID, const int& NMAX,
            const double& UROUND, const int& METH, const Count& NSTIFF, const double& SAFE,
            const double& BETA, const double& FAC1, const double& FAC2, RealArray K1,
            RealArray K2, RealArray K3, RealArray K4, RealArray K5, RealArray K6, RealArray K7,
            RealArray K8, RealArray K9, RealArray K10, RealArray Y1, RealArray CONT,
            ConstIntArray ICOMP, const int& NRDENS, double* RPAR, int* IPAR, Count& NFCN,
            Count& NSTEP, Count& NACCPT, Count& NREJCT) {
  (void)METH;
  const StageVectors K{K1, K2, K3, K4, K5, K6, K7, K8, K9, K10, Y1};

  // Set-up.
  double ERRPRV = 1.0e-4;
  const double ERREXP = 0.125 - 0.2 * BETA;
  const double QMAX = 1.0 / FAC1;
  const double QMIN = 1.0 / FAC2;
  const double POSNEG = XEND - X < 0.0 ? -1.0 : 1.0;
  const Tolerances TOL(ITOL, RTOL, ATOL);
  bool ATEND = false;
  StiffnessMonitor stiffness;
  int IRTRN = 1;
  FDERIV(N, X, Y.data(), K1.data(), RPAR, IPAR);
  HMAX = std::fabs(HMAX);
  const int IORD = 8;
  if (H == 0.0) {
    H = HINIT(N, FDERIV, X, Y, XEND, POSNEG, K1, K2, K3, IORD, HMAX, ATOL, RTOL, ITOL, RPAR,
              IPAR);
  }
  NFCN += 2;
  bool WASREJ = false;
  // The callback sets XOUT at its first call; until then no comparison with it holds.
  double XOUT = std::numeric_limits<double>::quiet_NaN();

  // Reports the state to the callback; true when it asks to stop.
  const auto callback_stops = [&]() {
    const int ICALL = static_cast<int>(NACCPT + 1 < INT_MAX ? NACCPT + 1 : INT_MAX);
    SOLOUT(ICALL, STEPREC.XBEG, X, Y.data(), N, CONT.data(), ICOMP.data(), NRDENS, RPAR, IPAR,
           IRTRN, XOUT);
    return IRTRN < 0;
  };
  const auto stopped_by_callback = [&]() {
    if (IPRINT > 0) exit_header(IPRINT, X);
    IDID = 2;
  };

  STEPREC.XBEG = X;
  if (IOUT != 0) {
    STEPREC.HLAST = 1.0;
    if (callback_stops()) return stopped_by_callback();
  }

  for (;;) {
    // Head of a step.
    if (NSTEP > NMAX) {
      if (IPRINT > 0) {
        exit_header(IPRINT, X);
        rec::rec_print_list(IPRINT, " MORE THAN NMAX =", NMAX, "STEPS ARE NEEDED");
      }
      IDID = -2;
      return;
    }
    if (0.1 * std::fabs(H) <= std::fabs(X) * UROUND) {
      if (IPRINT > 0) {
        exit_header(IPRINT, X);
        rec::rec_print_list(IPRINT, " STEP SIZE TOO SMALL, H=", H);
      }
      IDID = -3;
      return;
    }
    if ((X + 1.01 * H - XEND) * POSNEG > 0.0) {
      H = XEND - X;
      ATEND = true;
    }
    NSTEP = NSTEP + 1;
    if (IRTRN >= 2) FDERIV(N, X, Y.data(), K1.data(), RPAR, IPAR);

    double XPH = 0.0;
    double ERRNRM = 0.0;
    STEP8(N, FDERIV, X, Y, H, K, TOL, RPAR, IPAR, NFCN, XPH, ERRNRM);
    // A component that is not finite would weigh its own error down to zero: such a new
    // solution is never accepted. A NaN error is rejected as it stands.
    if (!std::isnan(ERRNRM) && !all_finite(N, K5)) {
      ERRNRM = std::numeric_limits<double>::infinity();
    }

    // Controller.
    const double ERRPOW = std::pow(ERRNRM, ERREXP);
    const double QUOT = max2(QMIN, min2(QMAX, ERRPOW / std::pow(ERRPRV, BETA) / SAFE));
    double HNEXT = H / QUOT;

    if (!(ERRNRM <= 1.0)) {
      HNEXT = H / min2(QMAX, ERRPOW / SAFE);
      WASREJ = true;
      if (NACCPT >= 1) NREJCT = NREJCT + 1;
      ATEND = false;
      H = HNEXT;
      continue;
    }

    // Accepted step.
    ERRPRV = max2(ERRNRM, 1.0e-4);
    NACCPT = NACCPT + 1;
    FDERIV(N, XPH, K5.data(), K4.data(), RPAR, IPAR);
    NFCN += 1;
    if (NACCPT % NSTIFF == 0 || stiffness.NSTHIT > 0) {
      if (stiffness.stiff_verdict(N, H, K)) {
        if (IPRINT <= 0) {
          IDID = -4;
          return;
        }
        rec::rec_print_list(IPRINT, " THE PROBLEM SEEMS TO BECOME STIFF AT X = ", X);
      }
    }
    const bool OUTDUE = IOUT == 3 && XOUT <= XPH;
    if (IOUT == 2 || OUTDUE) DPREP8(N, FDERIV, X, Y, H, K, CONT, ICOMP, NRDENS, RPAR, IPAR, NFCN);
    for (int i = 1; i <= N; ++i) {
      K1(i) = K4(i);
      Y(i) = K5(i);
    }
    STEPREC.XBEG = X;
    X = XPH;
    if (IOUT == 1 || IOUT == 2 || OUTDUE) {
      if (callback_stops()) return stopped_by_callback();
    }
    if (ATEND) {
      H = HNEXT;
      IDID = 1;
      return;
    }
    if (std::fabs(HNEXT) > HMAX) HNEXT = POSNEG * HMAX;
    if (WASREJ) HNEXT = POSNEG * min2(std::fabs(HNEXT), std::fabs(H));
    WASREJ = false;
    H = HNEXT;
  }
}

}  // namespace erk8
