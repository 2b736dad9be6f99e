// The solver entry: option decoding, checks and their messages, workspace sizes and results.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "call_fixture.hpp"

namespace erk8::tests {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct OptionCase {
  const char* name;
  std::function<void(Call&)> set;
  int idid;
  std::vector<std::string> messages;
};

const std::vector<OptionCase>& option_cases() {
  static const std::vector<OptionCase> cases = {
      {"all defaults", [](Call&) {}, 1, {}},
      {"exact minimum storage without dense output",
       [](Call& c) { c.WORK.resize(42); c.IWORK.resize(20); }, 1, {}},
      {"one WORK slot too few",
       [](Call& c) { c.WORK.resize(41); c.IWORK.resize(20); }, -1,
       {"  INSUFFICIENT STORAGE FOR WORK, MIN. LWORK= 42"}},
      {"one IWORK slot too few",
       [](Call& c) { c.WORK.resize(42); c.IWORK.resize(19); }, -1,
       {"  INSUFFICIENT STORAGE FOR IWORK, MIN. LIWORK= 20"}},
      {"exact minimum storage with dense output",
       [](Call& c) { c.iwork(5) = 2; c.IOUT = 2; c.WORK.resize(58); c.IWORK.resize(22); }, 1, {}},
      {"dense output one slot short of each",
       [](Call& c) { c.iwork(5) = 2; c.IOUT = 2; c.WORK.resize(57); c.IWORK.resize(21); }, -1,
       {"  INSUFFICIENT STORAGE FOR WORK, MIN. LWORK= 58",
        "  INSUFFICIENT STORAGE FOR IWORK, MIN. LIWORK= 22"}},
      {"UROUND 1e-35", [](Call& c) { c.work(1) = 1e-35; }, -1,
       {"  WHICH MACHINE DO YOU HAVE? YOUR UROUND WAS: 1e-35"}},
      {"UROUND 1", [](Call& c) { c.work(1) = 1.0; }, -1,
       {"  WHICH MACHINE DO YOU HAVE? YOUR UROUND WAS: 1"}},
      {"UROUND 1e-34", [](Call& c) { c.work(1) = 1e-34; }, 1, {}},
      // With so coarse a rounding unit only a first step from X = 0 is not too small.
      {"UROUND 0.5", [](Call& c) { c.work(1) = 0.5; c.XEND = 0.01; }, 1, {}},
      {"SAFE 1e-4", [](Call& c) { c.work(2) = 1e-4; }, -1,
       {"  CURIOUS INPUT FOR SAFETY FACTOR WORK(2)= 1e-04"}},
      {"SAFE 1", [](Call& c) { c.work(2) = 1.0; }, -1,
       {"  CURIOUS INPUT FOR SAFETY FACTOR WORK(2)= 1"}},
      {"UROUND NaN with X = XEND", [](Call& c) { c.work(1) = NaN; c.XEND = 0.0; }, -1,
       {"  WHICH MACHINE DO YOU HAVE? YOUR UROUND WAS: nan"}},
      {"SAFE NaN", [](Call& c) { c.work(2) = NaN; }, -1,
       {"  CURIOUS INPUT FOR SAFETY FACTOR WORK(2)= nan"}},
      {"BETA 0.2", [](Call& c) { c.work(5) = 0.2; }, 1, {}},
      {"BETA above 0.2", [](Call& c) { c.work(5) = 0.2000001; }, -1,
       {"  CURIOUS INPUT FOR BETA: WORK(5)= 0.2000001"}},
      {"BETA negative", [](Call& c) { c.work(5) = -3.0; }, 1, {}},
      {"NMAX -5", [](Call& c) { c.iwork(1) = -5; }, -1, {"  WRONG INPUT IWORK(1)= -5"}},
      {"METH 3", [](Call& c) { c.iwork(2) = 3; }, 1, {}},
      {"METH 4", [](Call& c) { c.iwork(2) = 4; }, -1, {"  CURIOUS INPUT IWORK(2)= 4"}},
      {"METH -1", [](Call& c) { c.iwork(2) = -1; }, -1, {"  CURIOUS INPUT IWORK(2)= -1"}},
      {"NRDENS above N: no warning, storage checked with it",
       [](Call& c) { c.iwork(5) = 3; c.IOUT = 1; c.WORK.resize(60); }, -1,
       {"  CURIOUS INPUT IWORK(5)= 3", "  INSUFFICIENT STORAGE FOR WORK, MIN. LWORK= 66"}},
      {"NRDENS = N with IOUT 1 warns and runs",
       [](Call& c) { c.iwork(5) = 2; c.IOUT = 1; }, 1,
       {"  WARNING: PUT IOUT=2 OR IOUT=3 FOR DENSE OUTPUT "}},
      {"ICOMP entry above N",
       [](Call& c) { c.iwork(5) = 1; c.IOUT = 2; c.iwork(21) = 3; }, -1,
       {"  WRONG INPUT: ICOMP POSITION 1 HOLDS COMPONENT 3"}},
      {"ICOMP entry 0", [](Call& c) { c.iwork(5) = 1; c.IOUT = 2; }, -1,
       {"  WRONG INPUT: ICOMP POSITION 1 HOLDS COMPONENT 0"}},
      {"null FDERIV", [](Call& c) { c.f = nullptr; }, -1, {"  WRONG INPUT: FDERIV IS NULL"}},
      {"null SOLOUT with IOUT 1", [](Call& c) { c.solout = nullptr; c.IOUT = 1; }, -1,
       {"  WRONG INPUT: SOLOUT IS NULL WITH IOUT= 1"}},
      {"null SOLOUT with IOUT -3", [](Call& c) { c.solout = nullptr; c.IOUT = -3; }, -1,
       {"  WRONG INPUT: SOLOUT IS NULL WITH IOUT= -3"}},
      {"null SOLOUT with IOUT 0 is never called", [](Call& c) { c.solout = nullptr; }, 1, {}},
      {"N = -1", [](Call& c) { c.N = -1; }, -1, {"  CURIOUS INPUT IWORK(5)= 0"}},
      {"several bad values, all reported in order",
       [](Call& c) {
         c.iwork(1) = -1; c.iwork(2) = 9; c.work(1) = 2.0; c.work(2) = 7.0; c.work(5) = 0.5;
         c.WORK.resize(30);
       },
       -1,
       {"  WRONG INPUT IWORK(1)= -1", "  CURIOUS INPUT IWORK(2)= 9",
        "  WHICH MACHINE DO YOU HAVE? YOUR UROUND WAS: 2",
        "  CURIOUS INPUT FOR SAFETY FACTOR WORK(2)= 7", "  CURIOUS INPUT FOR BETA: WORK(5)= 0.5",
        "  INSUFFICIENT STORAGE FOR WORK, MIN. LWORK= 42"}},
      {"null routines, NaN rounding unit and a bad ICOMP entry, all reported",
       [](Call& c) {
         c.f = nullptr; c.solout = nullptr; c.IOUT = 2; c.work(1) = NaN;
         c.iwork(5) = 1; c.iwork(21) = -4;
       },
       -1,
       {"  WRONG INPUT: FDERIV IS NULL", "  WRONG INPUT: SOLOUT IS NULL WITH IOUT= 2",
        "  WHICH MACHINE DO YOU HAVE? YOUR UROUND WAS: nan",
        "  WRONG INPUT: ICOMP POSITION 1 HOLDS COMPONENT -4"}},
      {"messages suppressed by IPRINT -1",
       [](Call& c) { c.iwork(3) = -1; c.iwork(1) = -1; c.work(2) = 7.0; }, -1, {}},
      {"WORK shorter than its option slots",
       [](Call& c) { c.WORK.resize(5); }, -1, {"  INSUFFICIENT STORAGE FOR WORK, MIN. LWORK= 42"}},
      {"IWORK shorter than its option slots",
       [](Call& c) { c.IWORK.resize(3); }, -1, {"  INSUFFICIENT STORAGE FOR IWORK, MIN. LIWORK= 20"}},
      {"storage minimum beyond 32 bits", [](Call& c) { c.N = 300000000; }, -1,
       {"  INSUFFICIENT STORAGE FOR WORK, MIN. LWORK= 3300000020"}},
      {"IWORK too short for ICOMP",
       [](Call& c) { c.iwork(5) = 2; c.IOUT = 2; c.IWORK.resize(21); }, -1,
       {"  INSUFFICIENT STORAGE FOR IWORK, MIN. LIWORK= 22"}},
  };
  return cases;
}

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint64_t> bits(const std::vector<double>& values) {
  std::vector<std::uint64_t> result;
  for (double v : values) result.push_back(std::bit_cast<std::uint64_t>(v));
  return result;
}

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, DecodeCheckAndReport) {
  Call c;
  GetParam().set(c);
  const std::vector<double> work_before = c.WORK;
  for (int slot = 17; slot <= 20 && slot <= static_cast<int>(c.IWORK.size()); ++slot) c.iwork(slot) = 99;
  c.run();
  EXPECT_EQ(c.IDID, GetParam().idid);
  EXPECT_EQ(c.lines(), GetParam().messages);
  if (c.IDID == -1) {
    EXPECT_EQ(c.X, 0.0);
    EXPECT_EQ(c.Y, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(bits(c.WORK), bits(work_before));  // NaN options compare equal too
    for (int slot = 17; slot <= 20 && slot <= static_cast<int>(c.IWORK.size()); ++slot) {
      EXPECT_EQ(c.iwork(slot), 99);
    }
  } else {
    EXPECT_DOUBLE_EQ(c.X, c.XEND);
    EXPECT_GT(c.NACCPT(), 0);
    EXPECT_EQ(c.NSTEP(), c.NACCPT() + c.NREJCT());
  }
}

INSTANTIATE_TEST_SUITE_P(Entry, Options, ::testing::ValuesIn(option_cases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(Entry, ComponentListIsFilledWhenEveryComponentHasDenseOutput) {
  Call full;
  full.iwork(5) = 2;
  full.iwork(21) = full.iwork(22) = 7;
  full.IOUT = 2;
  full.run();
  EXPECT_EQ(full.iwork(21), 1);
  EXPECT_EQ(full.iwork(22), 2);

  Call refused;  // NRDENS above N: the list is left alone
  refused.iwork(5) = 3;
  refused.iwork(21) = 7;
  refused.run();
  EXPECT_EQ(refused.iwork(21), 7);

  Call partial;  // 0 < NRDENS < N: the caller's list is taken as it stands
  partial.iwork(5) = 1;
  partial.iwork(21) = 2;
  partial.IOUT = 2;
  partial.run();
  EXPECT_EQ(partial.IDID, 1);
  EXPECT_EQ(partial.iwork(21), 2);
}

TEST(Entry, MessagesGoToTheUnitIprint) {
  Call c;
  c.iwork(3) = 7;
  c.iwork(1) = -2;
  std::ostringstream unit7;
  rec::rec_attach_unit(7, unit7);
  c.run();
  rec::rec_detach_unit(7);
  EXPECT_EQ(c.messages, "");
  EXPECT_EQ(unit7.str(), "  WRONG INPUT IWORK(1)= -2\n");
}

// The default UROUND is 2.3e-16: at X = 1 a step of 2.25e-15 is too small, which it would not
// be with the machine's 2.22e-16.
TEST(Entry, DefaultRoundingUnitDecidesWhenAStepIsTooSmall) {
  Call c;
  c.X = 1.0;
  c.XEND = 2.0;
  c.work(7) = 2.25e-15;
  c.run();
  EXPECT_EQ(c.IDID, -3);
  c.X = 1.0;
  c.work(7) = 2.35e-15;
  c.iwork(1) = 1;  // a few steps suffice to see that the test passed
  c.run();
  EXPECT_EQ(c.IDID, -2);
}

TEST(Entry, ResultSlotsHoldThisCallsCountsAndStepSize) {
  Call c;
  c.run();
  ASSERT_EQ(c.IDID, 1);
  const int steps = c.NSTEP();
  EXPECT_EQ(c.NFCN(), 2 + 12 * c.NACCPT() + 11 * (c.NSTEP() - c.NACCPT()));
  EXPECT_GT(c.work(7), 0.0);
  // Going on from the returned state starts with the returned step size and counts anew.
  c.XEND = 2.0;
  c.run();
  EXPECT_EQ(c.IDID, 1);
  EXPECT_DOUBLE_EQ(c.X, 2.0);
  EXPECT_LT(c.NSTEP(), 2 * steps + 2);
  EXPECT_NEAR(c.Y[0], std::exp(-2.0), 1e-6);
}

}  // namespace
}  // namespace erk8::tests
