// The integration loop of the classic face: drives the core's loop through the output callback
// protocol and writes the messages of the five ways out.
#include <erk8/core/integrator.hpp>

#include <climits>
#include <limits>

#include "erk8_internal.hpp"
#include "rec.hpp"

namespace erk8 {

namespace {

void exit_header(const int& IPRINT, const double& X) {
  static const rec::Layout HEADER(R"((" EXIT OF ERK8 AT X=",E18.4))");
  rec::rec_print(IPRINT, HEADER, X);
}

using Loop = core::Integrator<ClassicRhs, RealArray, ConstRealArray, core::Commit::Copy>;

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
  core::Settings settings;
  settings.NMAX = NMAX;
  settings.UROUND = UROUND;
  settings.SAFE = SAFE;
  settings.BETA = BETA;
  settings.FAC1 = FAC1;
  settings.FAC2 = FAC2;
  settings.NSTIFF = NSTIFF;
  Loop loop(N, ClassicRhs{N, FDERIV, RPAR, IPAR}, X, Y, XEND, HMAX, H,
            Tolerances(ITOL, RTOL, ATOL), StageVectors{K1, K2, K3, K4, K5, K6, K7, K8, K9, K10, Y1},
            settings, STEPREC);
  loop.start();

  // The loop's point, step size and counts, as the caller and the callback see them.
  const auto publish = [&]() {
    X = loop.x();
    H = loop.h();
    NFCN = loop.counts().nfev;
    NSTEP = loop.counts().nstep;
    NACCPT = loop.counts().naccept;
    NREJCT = loop.counts().nreject;
  };
  const auto leave = [&](int code) {
    publish();
    IDID = code;
  };

  int IRTRN = 1;
  // The callback sets XOUT at its first call; until then no comparison with it holds.
  double XOUT = std::numeric_limits<double>::quiet_NaN();
  // Reports the state to the callback; true when it asks to stop.
  const auto callback_stops = [&]() {
    publish();
    const int ICALL = static_cast<int>(NACCPT + 1 < INT_MAX ? NACCPT + 1 : INT_MAX);
    SOLOUT(ICALL, STEPREC.XBEG, X, Y.data(), N, CONT.data(), ICOMP.data(), NRDENS, RPAR, IPAR,
           IRTRN, XOUT);
    return IRTRN < 0;
  };
  const auto stopped_by_callback = [&]() {
    if (IPRINT > 0) exit_header(IPRINT, X);
    IDID = 2;
  };

  if (IOUT != 0) {
    STEPREC.HLAST = 1.0;
    if (callback_stops()) return stopped_by_callback();
  }

  for (;;) {
    const core::Advance outcome = loop.advance(IRTRN >= 2);
    if (outcome == core::Advance::step_limit) {
      leave(-2);
      if (IPRINT > 0) {
        exit_header(IPRINT, X);
        rec::rec_print_list(IPRINT, " MORE THAN NMAX =", NMAX, "STEPS ARE NEEDED");
      }
      return;
    }
    if (outcome == core::Advance::step_too_small) {
      leave(-3);
      if (IPRINT > 0) {
        exit_header(IPRINT, X);
        rec::rec_print_list(IPRINT, " STEP SIZE TOO SMALL, H=", H);
      }
      return;
    }
    if (loop.stiff()) {
      if (IPRINT <= 0) return leave(-4);
      rec::rec_print_list(IPRINT, " THE PROBLEM SEEMS TO BECOME STIFF AT X = ", loop.x());
    }
    const bool OUTDUE = IOUT == 3 && XOUT <= loop.xph();
    if (IOUT == 2 || OUTDUE) loop.prepare_dense(CONT, ICOMP, NRDENS);
    loop.commit();
    if (IOUT == 1 || IOUT == 2 || OUTDUE) {
      if (callback_stops()) return stopped_by_callback();
    }
    if (loop.close_step()) return leave(1);
  }
}

}  // namespace erk8
