// Tests of the benchmark's measurements: the cost at equal error that the ratio tables rest on,
// the achieved error, the reading of reference files, the median and the growth slope.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "measure.hpp"

namespace bench {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

struct CostCase {
  const char* name;
  // Points stay in the order given, which matters: the pair that encloses the level must fall in
  // error from one point to the next.
  std::vector<WorkPoint> line;
  double level;
  std::optional<double> expected;
};

TEST(CostAtError, InterpolatesInLogLogBetweenTheFirstEnclosingPair) {
  // Midway, 1e-5 is halfway between 1e-4 and 1e-6 in the logarithm, so the cost is the geometric
  // mean of 100 and 1000, about 316.2, not the linear mean 550.
  const std::vector<CostCase> cases = {
      {"midway in log-log", {{1e-4, 100.0}, {1e-6, 1000.0}}, 1e-5, std::sqrt(100.0 * 1000.0)},
      {"at a point", {{1e-4, 100.0}, {1e-6, 1000.0}}, 1e-6, 1000.0},
      {"above every error", {{1e-4, 100.0}, {1e-6, 1000.0}}, 1e-3, std::nullopt},
      {"below every error", {{1e-4, 100.0}, {1e-6, 1000.0}}, 1e-8, std::nullopt},
      {"first crossing of a line that turns back",
       {{1e-4, 100.0}, {1e-6, 1000.0}, {1e-4, 2000.0}, {1e-6, 4000.0}}, 1e-5, std::sqrt(1e5)},
      {"a rising pair does not enclose", {{1e-6, 100.0}, {1e-4, 1000.0}}, 1e-5, std::nullopt},
      {"equal errors", {{1e-5, 300.0}, {1e-5, 500.0}}, 1e-5, 300.0},
      {"a zero error ends no pair", {{1e-4, 100.0}, {0.0, 1000.0}}, 1e-5, std::nullopt},
      {"NaN errors enclose nothing", {{nan, 100.0}, {1e-6, 1000.0}}, 1e-5, std::nullopt},
      {"one point", {{1e-5, 100.0}}, 1e-5, std::nullopt},
  };
  for (const CostCase& c : cases) {
    const std::optional<double> cost = cost_at_error(c.line, c.level);
    // A mismatch leaves the test here, so the dereference of c.expected below happens only when it
    // holds a value.
    ASSERT_EQ(cost.has_value(), c.expected.has_value()) << c.name;
    if (cost) {
      EXPECT_NEAR(*cost, *c.expected, 1e-9 * *c.expected) << c.name;
    }
  }
}

TEST(RelativeError, IsTheLargestDifferenceOverTheLargestReferenceComponent) {
  // Both components differ by 0.5 and the largest reference magnitude is 2.0, giving 0.25;
  // dividing by the computed 2.5 would give 0.2.
  EXPECT_DOUBLE_EQ(relative_error({1.0, -2.5}, {1.5, -2.0}), 0.5 / 2.0);
  EXPECT_EQ(relative_error({1.0, -2.0}, {1.0, -2.0}), 0.0);
  // NaN is tried in both positions because a running maximum built on comparisons can drop it in
  // one order and keep it in the other.
  EXPECT_TRUE(std::isnan(relative_error({nan, 1.0}, {1.0, 1.0})));
  EXPECT_TRUE(std::isnan(relative_error({1.0, nan}, {1.0, 1.0})));
}

class ReferenceFile : public ::testing::Test {
 protected:
  std::string write(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned; a further call replaces the content.
    std::ofstream(path_) << text;
    return path_;
  }
  void TearDown() override { std::filesystem::remove(path_); }

 private:
  // The process id keeps test processes running at the same time from sharing a file.
  std::string path_ = (std::filesystem::temp_directory_path() /
                       ("bench_reference_" + std::to_string(::getpid()) + ".tsv"))
                          .string();
};

TEST_F(ReferenceFile, ReadsTheValuesAfterTheHeader) {
  const std::string path = write(
      "# comment\nindex\tvalue\n0\t1.7632345402034457046051864415114241009363e+00\n"
      "1\t-8.3568868167767739062471501505413976485307e-01\n");
  // The comparison is exact: the 40-digit decimals must round to the same doubles as these
  // literals.
  EXPECT_EQ(read_reference(path, 2), (std::vector<double>{1.7632345402034457, -0.8356886816776774}));
}

TEST_F(ReferenceFile, RefusesWhatItCannotUse) {
  const struct {
    const char* text;
    std::size_t components;
    const char* message;
  } cases[] = {
      {"index\tvalue\n0\t1.0\n", 2, "1 values, expected 2"},
      {"index\tvalue\n1\t1.0\n", 1, "malformed line"},
      {"index\tvalue\n0\t1.0x\n", 1, "not a finite number"},
      {"index\tvalue\n0\tinf\n", 1, "not a finite number"},
  };
  for (const auto& c : cases) {
    try {
      read_reference(write(c.text), c.components);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(read_reference("/nonexistent/reference.tsv", 1), std::runtime_error);
}

TEST(MedianSeconds, TimesEveryRunOncePerRoundWithoutABatchMinimum) {
  std::vector<int> calls(2, 0);
  const std::vector<double> seconds =
      median_seconds({[&] { ++calls[0]; }, [&] { ++calls[1]; }}, 5, 0.0);
  EXPECT_EQ(calls, (std::vector<int>{5, 5}));
  ASSERT_EQ(seconds.size(), 2u);
  // Zero is allowed, since an increment can take less than a clock tick.
  EXPECT_GE(seconds[0], 0.0);
}

TEST(LogLogSlope, IsTheExponentOfAPowerLaw) {
  // The factor 3 shifts the line in log-log without changing its slope of 1.
  EXPECT_NEAR(loglog_slope({16, 64, 256, 4096}, {3 * 16.0, 3 * 64.0, 3 * 256.0, 3 * 4096.0}), 1.0,
              1e-12);
  EXPECT_NEAR(loglog_slope({2, 4, 8}, {4, 16, 64}), 2.0, 1e-12);
}

}  // namespace
}  // namespace bench
