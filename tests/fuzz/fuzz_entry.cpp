// Fuzz target for the solver entry ERK8: every argument, option slot and array length comes from
// the input, the arrays are allocated at exactly the lengths passed, and a few right-hand sides
// (linear, blow-up, NaN-producing, stiff, overflowing) and callbacks drive the loop. A finding is
// a sanitizer report, an exit (such as the fatal subscript diagnostic), an IDID outside the
// documented set, refused input that was changed, or a run to XEND whose solution is not finite.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "erk8.hpp"
#include "fuzz_input.hpp"
#include "rec.hpp"

namespace {

// Keeps one input to milliseconds: at most this many steps and this much storage.
constexpr int kMaxSteps = 500;
constexpr std::int64_t kMaxWork = 4096;
constexpr std::int64_t kMaxIwork = 512;

// The right-hand sides read every Y(i) and write every F(i); RPAR holds two parameters.
void linear(const int& N, const double&, const double* Y, double* F, double* RPAR, int*) {
  for (int i = 0; i < N; ++i) F[i] = RPAR[0] * Y[i] + RPAR[1] * Y[(i + 1) % N];
}
void blow_up(const int& N, const double&, const double* Y, double* F, double*, int*) {
  for (int i = 0; i < N; ++i) F[i] = 1.0 + Y[i] * Y[i];
}
void not_a_number_later(const int& N, const double& X, const double* Y, double* F, double* RPAR,
                        int*) {
  for (int i = 0; i < N; ++i) F[i] = Y[i] * std::log(RPAR[1] - X);
}
void stiff(const int& N, const double& X, const double* Y, double* F, double* RPAR, int*) {
  for (int i = 0; i < N; ++i) F[i] = 1000.0 * RPAR[0] * (Y[i] - std::cos(X));
}
// From a tiny Y the first stages stay finite while the new solution overflows.
void reciprocal(const int& N, const double&, const double* Y, double* F, double*, int*) {
  for (int i = 0; i < N; ++i) F[i] = 1.0 / Y[i];
}
constexpr erk8::FDERIV kRightHandSides[] = {linear, blow_up, not_a_number_later, stiff,
                                            reciprocal};
constexpr int kRightHandSideCount = sizeof kRightHandSides / sizeof kRightHandSides[0];

// What the callback does, decoded before the call.
struct Script {
  int stop_at_call = 0;  // 0: never asks to stop
  bool reevaluate = false;
  double xout_step = 0.1;
  bool probe_dense = false;
  int probe_component = 1;
  double probe_theta = 0.5;
};
Script script;
volatile double sink;

// Reads everything it is handed, probes the dense output and answers as the script says.
void callback(const int& ICALL, const double& XPREV, const double& X, const double* Y,
              const int& N, const double* CONT, const int* ICOMP, const int& NRDENS, double*,
              int*, int& IRTRN, double& XOUT) {
  double sum = 0.0;
  for (int i = 0; i < N; ++i) sum += Y[i];
  for (int j = 0; j < 8 * NRDENS; ++j) sum += CONT[j];
  for (int j = 0; j < NRDENS; ++j) sum += ICOMP[j];
  if (script.probe_dense && NRDENS > 0) {
    const double at = XPREV + script.probe_theta * (X - XPREV);
    sum += erk8::DENS8(script.probe_component, at, CONT, ICOMP, NRDENS);
  }
  sink = sum;
  XOUT = X + script.xout_step;
  if (script.reevaluate) IRTRN = 2;
  if (ICALL == script.stop_at_call) IRTRN = -1;
}

void require(bool holds) {
  if (!holds) __builtin_trap();
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](double x, double y) { return same_bits(x, y); });
}

// A stream that drops everything, for the message units.
std::ostream discarded(nullptr);

std::int64_t clamp_length(std::int64_t length, std::int64_t cap) {
  return std::clamp<std::int64_t>(length, INT_MIN, cap);
}

std::size_t allocated(std::int64_t length) {
  return static_cast<std::size_t>(std::max<std::int64_t>(length, 0));
}

// Every argument of one call of ERK8.
struct Arguments {
  erk8::FDERIV f = nullptr;
  erk8::SOLOUT solout = nullptr;
  int N = 0;
  int ITOL = 0;
  int IOUT = 0;
  double X = 0.0;
  double XEND = 0.0;
  std::vector<double> RPAR;
  std::vector<int> IPAR{0};
  int IPRINT = 0;
  int LWORK = 0;
  int LIWORK = 0;
  std::vector<double> WORK;
  std::vector<int> IWORK;
  std::vector<double> Y, RTOL, ATOL;
};

// The option slots, the workspace at its decoded lengths and the caller's ICOMP list.
void decode_workspace(fuzz::Input& in, Arguments& a) {
  int NMAX = in.integer(0, -2, kMaxSteps);
  if (NMAX == 0 || NMAX > kMaxSteps) NMAX = kMaxSteps;
  const int METH = in.integer(0, -1, 5);
  a.IPRINT = in.integer(-1, -3, 8);  // mostly silent; a sample goes to `discarded`
  const int NSTIFF = in.integer(0, -2, 20);
  const int NRDENS = in.integer(0, -1, 13);
  const double options[7] = {in.real(0.0, 1e-16), in.real(0.0, 0.9), in.real(0.0, 0.333),
                             in.real(0.0, 6.0),   in.real(0.0, 0.04), in.real(0.0, 1.0),
                             in.real(0.0, 0.01)};

  const std::int64_t min_work = 20 + 11 * std::int64_t(a.N) + 8 * std::int64_t(NRDENS);
  a.LWORK = static_cast<int>(clamp_length(min_work + in.integer(0, -3, 40), kMaxWork));
  a.LIWORK =
      static_cast<int>(clamp_length(20 + std::int64_t(NRDENS) + in.integer(0, -3, 8), kMaxIwork));
  a.WORK.assign(allocated(a.LWORK), 0.0);
  a.IWORK.assign(allocated(a.LIWORK), 0);
  const int iwork_options[5] = {NMAX, METH, a.IPRINT, NSTIFF, NRDENS};
  for (std::size_t k = 0; k < 7 && k < a.WORK.size(); ++k) a.WORK[k] = options[k];
  for (std::size_t k = 0; k < 5 && k < a.IWORK.size(); ++k) a.IWORK[k] = iwork_options[k];
  const int beyond_n =
      static_cast<int>(std::clamp<std::int64_t>(std::int64_t(a.N) + 1, -1, INT_MAX));
  for (int j = 1; j <= NRDENS && 20 + j <= a.LIWORK; ++j) {
    a.IWORK[19 + j] = in.integer(j, -1, beyond_n);
  }
}

Arguments decode_arguments(fuzz::Input& in) {
  Arguments a;
  const std::uint8_t rhs = in.byte();
  a.f = rhs < 250 ? kRightHandSides[rhs % kRightHandSideCount] : nullptr;
  a.solout = in.byte() < 252 ? callback : nullptr;
  a.N = in.integer(2, -2, 12);
  a.ITOL = in.integer(0, 0, 1);
  a.IOUT = in.integer(0, -1, 4);
  a.X = in.real(0.0);
  a.XEND = in.real(1.0);
  a.RPAR = {in.real(-1.0), in.real(0.5)};
  decode_workspace(in, a);

  // Y holds N values whenever the storage checks can pass, since they need LWORK > 11 N.
  a.Y.resize(allocated(std::min<std::int64_t>(a.N, a.LWORK)));
  for (std::size_t i = 0; i < a.Y.size(); ++i) a.Y[i] = in.real(1.0 + static_cast<double>(i));
  const std::size_t tolerances = a.ITOL == 0 ? 1 : std::max<std::size_t>(a.Y.size(), 1);
  for (std::size_t i = 0; i < tolerances; ++i) {
    a.RTOL.push_back(in.real(1e-6));
    a.ATOL.push_back(in.real(1e-6));
  }
  return a;
}

void decode_script(fuzz::Input& in) {
  script.stop_at_call = in.integer(0, -1, 20);
  script.reevaluate = in.flag();
  script.xout_step = in.real(0.1);
  script.probe_dense = in.flag();
  script.probe_component = in.integer(1, -1, 14);
  script.probe_theta = in.real(0.5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Arguments a = decode_arguments(in);
  decode_script(in);
  const Arguments before = a;

  rec::rec_attach_unit(6, discarded);  // DENS8 reports a missing component on unit 6
  rec::rec_attach_unit(a.IPRINT, discarded);
  int IDID = 0;
  erk8::ERK8(a.N, a.f, a.X, a.Y.data(), a.XEND, a.RTOL.data(), a.ATOL.data(), a.ITOL, a.solout,
             a.IOUT, a.WORK.data(), a.LWORK, a.IWORK.data(), a.LIWORK, a.RPAR.data(),
             a.IPAR.data(), IDID);
  rec::rec_detach_unit(a.IPRINT);
  rec::rec_detach_unit(6);

  require(IDID == 1 || IDID == 2 || (IDID <= -1 && IDID >= -4));
  // Refused input is left as it was; a run that reached XEND accepted only finite solutions.
  if (IDID == -1) require(same_bits(a.X, before.X) && same_bits(a.Y, before.Y));
  if (IDID == 1) {
    require(std::all_of(a.Y.begin(), a.Y.end(), [](double y) { return std::isfinite(y); }));
  }
  return 0;
}
