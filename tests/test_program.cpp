// The relaxation-oscillator program: its whole output, its accuracy and its output callback.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "erk8.hpp"
#include "rec.hpp"
#include "relax.hpp"

namespace {

// Checks the oscillator program at two levels. The executable is run through a pipe, and its
// captured lines are shared by the tests of layout, statistics, accuracy and recorded digits,
// which parse them back into numbers where values matter. The remaining tests call the callback,
// the solver and the right-hand side inside this process, with unit 6 attached to a string stream
// wherever something prints.
struct Output {
  int status = -1;
  std::vector<std::string> lines;
};

// The status stays -1 both when the pipe cannot be opened and when the child does not exit
// normally, so a check for 0 fails in either case.
Output run_program() {
  Output out;
  FILE* pipe = popen(RELAX_EXE, "r");
  if (!pipe) return out;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.lines.push_back(line);
  return out;
}

// The static local runs the executable on the first call and keeps the result, a failed run
// included, so later tests in the same process judge the very same output.
const Output& program() {
  static const Output out = run_program();
  return out;
}

struct TableLine {
  double x, y1, y2;
  int step;
};

TableLine parse_table_line(const std::string& line) {
  // The zeroed record is what the caller gets if nothing matches. EXPECT_EQ is used because
  // ASSERT_EQ does not compile in a function that returns a value.
  TableLine t{};
  EXPECT_EQ(std::sscanf(line.c_str(), " X = %lf Y = %lf %lf NSTEP = %d", &t.x, &t.y1, &t.y2,
                        &t.step), 4)
      << line;
  return t;
}

TEST(Program, PrintsTheTableAndTheReport) {
  const Output& out = program();
  EXPECT_EQ(out.status, 0);
  ASSERT_EQ(out.lines.size(), 23u);
  EXPECT_EQ(out.lines[0],
            " X = 0.00    Y =  0.2000000000E+01  0.0000000000E+00    NSTEP =   0");
  int previous_step = 0;
  for (int k = 0; k < 20; ++k) {
    const std::string& line = out.lines[k];
    EXPECT_EQ(line.size(), 67u) << line;
    char abscissa[8];
    std::snprintf(abscissa, sizeof abscissa, "%4.2f", 0.1 * k);
    EXPECT_EQ(line.substr(4, 5), std::string(" ") + abscissa) << line;
    const TableLine t = parse_table_line(line);
    EXPECT_GE(t.step, previous_step);
    previous_step = t.step;
  }
  // The last solution line stops after the two Y values: 67 characters less the 15 of the NSTEP
  // part leave 52.
  EXPECT_EQ(out.lines[20].size(), 52u);
  EXPECT_EQ(out.lines[20].substr(0, 16), " X = 2.00    Y =");
  EXPECT_EQ(out.lines[21], "       tol=0.10D-08");
  EXPECT_EQ(out.lines[22].size(), 41u);
}

// NFCN = 2 at set-up, 12 per accepted step, 3 more per step that printed, 11 per rejection.
TEST(Program, StatisticsAreConsistent) {
  const Output& out = program();
  ASSERT_EQ(out.lines.size(), 23u);
  int nfcn = 0, nstep = 0, naccpt = 0, nrejct = 0;
  ASSERT_EQ(std::sscanf(out.lines[22].c_str(), " fcn= %d step= %d accpt= %d rejct= %d", &nfcn,
                        &nstep, &naccpt, &nrejct), 4);
  std::set<int> printing_steps;
  for (int k = 1; k < 20; ++k) printing_steps.insert(parse_table_line(out.lines[k]).step);
  const int rejected = nstep - naccpt;
  EXPECT_GE(rejected, nrejct);
  EXPECT_LE(*printing_steps.rbegin(), naccpt);
  // For instance, 50 accepted steps, 10 of them printing, and 6 rejections give 2 + 600 + 30 + 66
  // = 698.
  EXPECT_EQ(nfcn, 2 + 12 * naccpt + 3 * static_cast<int>(printing_steps.size()) + 11 * rejected);
}

// An independent solution: classical Runge-Kutta in long double with fixed steps of 1e-6,
// which resolve the fast transition of the oscillator.
std::vector<std::vector<long double>> reference_on_grid() {
  const long double eps = 1.0e-3L;
  const auto f = [eps](long double y1, long double y2, long double& f1, long double& f2) {
    f1 = y2;
    f2 = ((1 - y1 * y1) * y2 - y1) / eps;
  };
  std::vector<std::vector<long double>> grid{{2.0L, 0.0L}};
  long double y1 = 2.0L, y2 = 0.0L;
  const int per_point = 100000;
  // Near y1 = 2 the derivative of f2 by y2 is (1 - 4) / 1e-3 = -3000, so a step of 1e-6 gives a
  // product of 0.003, far inside the stability limit of the method.
  const long double h = 0.1L / per_point;
  for (int point = 1; point < 20; ++point) {
    for (int s = 0; s < per_point; ++s) {
      long double a1, a2, b1, b2, c1, c2, d1, d2;
      f(y1, y2, a1, a2);
      f(y1 + h / 2 * a1, y2 + h / 2 * a2, b1, b2);
      f(y1 + h / 2 * b1, y2 + h / 2 * b2, c1, c2);
      f(y1 + h * c1, y2 + h * c2, d1, d2);
      y1 += h / 6 * (a1 + 2 * b1 + 2 * c1 + d1);
      y2 += h / 6 * (a2 + 2 * b2 + 2 * c2 + d2);
    }
    grid.push_back({y1, y2});
  }
  return grid;
}

TEST(Program, TableAgreesWithAnIndependentSolution) {
  const Output& out = program();
  ASSERT_EQ(out.lines.size(), 23u);
  const auto reference = reference_on_grid();
  for (int k = 0; k < 20; ++k) {
    const TableLine t = parse_table_line(out.lines[k]);
    SCOPED_TRACE(out.lines[k]);
    const long double r1 = reference[k][0], r2 = reference[k][1];
    EXPECT_LE(std::fabs(t.y1 - r1), 1e-6 * std::fabs(r1));
    // y2 starts at 0, where a purely relative bound would allow no error at all; the floor of 1e-3
    // leaves 1e-9 there.
    EXPECT_LE(std::fabs(t.y2 - r2), 1e-6 * std::fmax(std::fabs(r2), 1e-3));
  }
}

// expected_output.txt is the output of this program, recorded once the checks above had passed
// (the table agreed with the long-double solution to 8e-8 relative at every grid point).
// Any change of the printed digits, however small, shows here.
TEST(Program, WholeOutputMatchesTheRecordedRun) {
  std::ifstream file(EXPECTED_OUTPUT);
  ASSERT_TRUE(file) << EXPECTED_OUTPUT;
  std::vector<std::string> expected;
  for (std::string line; std::getline(file, line);) expected.push_back(line);
  EXPECT_EQ(program().lines, expected);
}

// The callback alone, with a dense record by hand: u(x) = r0 + theta * r1 on the step from 0.15
// to 0.35, component 1 with r0 = 1, r1 = 2 and component 2 with r0 = 3, r1 = 4.
class Callback : public ::testing::Test {
 protected:
  void SetUp() override {
    erk8::STEPREC.XBEG = 0.15;
    erk8::STEPREC.HLAST = 0.2;
    rec::rec_attach_unit(6, out);
  }
  // The stream is a member of the fixture, so the unit has to let go of it before the fixture is
  // destroyed.
  void TearDown() override { rec::rec_detach_unit(6); }
  void call(int ICALL, double X, double& XOUT) {
    const double Y[2] = {5.0, 6.0};
    // Both r0 values come first, then both r1 values, and the zeros that follow remove the higher
    // terms. At x = 0.2 theta is 0.05 / 0.2 = 0.25, so the components are 1 + 0.5 = 1.5 and 3 + 1
    // = 4.
    const double CONT[16] = {1.0, 3.0, 2.0, 4.0};
    const int ICOMP[2] = {1, 2};
    int IRTRN = 1;
    relax::SOLOUT(ICALL, erk8::STEPREC.XBEG, X, Y, 2, CONT, ICOMP, 2, nullptr, nullptr, IRTRN,
                  XOUT);
    EXPECT_EQ(IRTRN, 1);
  }
  std::ostringstream out;
};

TEST_F(Callback, FirstCallPrintsTheInitialStateAndStartsTheGridAtOneTenth) {
  // The 7.0 must be overwritten by 0.1 itself, not by X + 0.1 = 0.15. The printed values are those
  // of Y, not of the dense record.
  double XOUT = 7.0;
  call(1, 0.05, XOUT);
  EXPECT_EQ(out.str(),
            " X = 0.05    Y =  0.5000000000E+01  0.6000000000E+01    NSTEP =   0\n");
  EXPECT_EQ(XOUT, 0.1);
}

TEST_F(Callback, PrintsEveryGridPointPassedIncludingOneEqualToX) {
  double XOUT = 0.1 + 0.1;
  // Advancing XOUT once by 0.1 gives this same sum, so the second line appears only if equality
  // counts as passed. A literal 0.3 is slightly smaller and would end the output after 0.20.
  const double third = 0.1 + 0.1 + 0.1;  // just above 0.3
  call(9, third, XOUT);
  EXPECT_EQ(out.str(),
            " X = 0.20    Y =  0.1500000000E+01  0.4000000000E+01    NSTEP =   8\n"
            " X = 0.30    Y =  0.2500000000E+01  0.6000000000E+01    NSTEP =   8\n");
  EXPECT_EQ(XOUT, third + 0.1);
}

TEST_F(Callback, TwentiethGridPointLiesBeyondTwo) {
  double XOUT = 0.0;
  // Twenty rounded additions of 0.1 end slightly above 2, so a step that ends at 2.0 prints no
  // grid line for it.
  for (int k = 0; k < 20; ++k) XOUT += 0.1;
  EXPECT_GT(XOUT, 2.0);
  call(40, 2.0, XOUT);
  EXPECT_EQ(out.str(), "");
}

// The driver's problem and options through the solver entry, with the program's own callback.
TEST(Oscillator, SolverReachesTheEndWithTheDriversOptions) {
  int N = 2, ITOL = 0, IOUT = 3, IDID = 0, IPAR = 0;
  double X = 0.0, XEND = 2.0, RPAR = 1.0e-3;
  double Y[2] = {2.0, 0.0}, RTOL[2] = {1e-9, 1e-9}, ATOL[2] = {1e-9, 1e-9};
  double WORK[59] = {};
  int IWORK[23] = {};
  IWORK[4] = N;
  IWORK[3] = 1;
  std::ostringstream table;
  rec::rec_attach_unit(6, table);
  erk8::ERK8(N, relax::FRELX, X, Y, XEND, RTOL, ATOL, ITOL, relax::SOLOUT, IOUT, WORK, 59, IWORK,
             23, &RPAR, &IPAR, IDID);
  rec::rec_detach_unit(6);
  EXPECT_EQ(IDID, 1);
  EXPECT_EQ(X, 2.0);
  // IWORK was zero here before the call, so the 1 and the 2 were written by the solver.
  EXPECT_EQ(IWORK[20], 1);
  EXPECT_EQ(IWORK[21], 2);
  const std::string text = table.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
}

TEST(Frelx, InitialStateGivesTheStiffDerivative) {
  const double Y[2] = {2.0, 0.0};
  // Starting from ones shows that both entries are written. The second is ((1 - 4) * 0 - 2) / 1e-3
  // = -2000.
  double F[2] = {1.0, 1.0};
  double eps = 1.0e-3;
  relax::FRELX(2, 0.0, Y, F, &eps, nullptr);
  EXPECT_EQ(F[0], 0.0);
  EXPECT_EQ(F[1], -2000.0);
}

}  // namespace
