// The C-linkage entry of the Fortran binding called directly, as another language's foreign-
// function interface would: a missing routine is refused as the C++ entry refuses it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "erk8_fortran.h"
#include "rec.hpp"

namespace {

TEST(FortranSymbols, MissingRoutinesAreRefused) {
  const int N = 1, ITOL = 0, IOUT = 1, LWORK = 31, LIWORK = 20;
  double X = 0.0, XEND = 1.0, Y[1] = {1.0}, TOL[1] = {1e-6}, WORK[31] = {}, RPAR[1] = {};
  int IWORK[20] = {}, IPAR[1] = {}, IDID = 0;
  std::ostringstream messages;
  rec::rec_attach_unit(6, messages);
  erk8_fortran_erk8(&N, nullptr, &X, Y, &XEND, TOL, TOL, &ITOL, nullptr, &IOUT, WORK, &LWORK,
                    IWORK, &LIWORK, RPAR, IPAR, &IDID);
  rec::rec_detach_unit(6);
  EXPECT_EQ(IDID, -1);
  EXPECT_NE(messages.str().find("FDERIV IS NULL"), std::string::npos) << messages.str();
  EXPECT_NE(messages.str().find("SOLOUT IS NULL WITH IOUT="), std::string::npos);
  EXPECT_EQ(X, 0.0);
}

}  // namespace
