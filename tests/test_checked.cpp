// Checked arrays numbered from 1: element access, views of a part, and subscripts out of bounds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "checked.hpp"

namespace {

using rec::ConstRealArray;
using rec::IntArray;
using rec::RealArray;

std::string lower_fault(const char* array, long value) {
  return std::string("Subscript #1 of the array ") + array + " has value " + std::to_string(value) +
         " which is less than the lower bound of 1\n";
}

std::string upper_fault(const char* array, long value, long bound) {
  return std::string("Subscript #1 of the array ") + array + " has value " + std::to_string(value) +
         " which is greater than the upper bound of " + std::to_string(bound) + "\n";
}

TEST(Checked, SubscriptsFromOneReachTheStorage) {
  double storage[3] = {1.0, 2.0, 3.0};
  const RealArray y(storage, 3, "Y");
  EXPECT_EQ(y(1), 1.0);
  EXPECT_EQ(y(3), 3.0);
  y(2) = 5.0;
  EXPECT_EQ(storage[1], 5.0);
  const ConstRealArray read_only = y;
  EXPECT_EQ(read_only(2), 5.0);
  EXPECT_EQ(read_only.name(), y.name());
}

TEST(Checked, SliceIsAnArrayOfItsOwnOverThePart) {
  double storage[10] = {};
  const RealArray work(storage, 10, "WORK");
  const RealArray part = work.slice(3, 4, "K1");
  EXPECT_EQ(part.bound(), 4);
  part(1) = 7.0;
  part(4) = 8.0;
  EXPECT_EQ(storage[2], 7.0);
  EXPECT_EQ(storage[5], 8.0);
  EXPECT_EQ(work.slice(5, 0, "EMPTY").bound(), 0);
  EXPECT_EQ(work.slice(99, -1, "EMPTY").bound(), 0);
}

TEST(Checked, NegativeBoundIsAnEmptyArray) {
  int storage[1] = {};
  EXPECT_EQ(IntArray(storage, -3, "IWORK").bound(), 0);
}

TEST(CheckedDeathTest, SubscriptOutsideTheBoundsEndsTheRunNamingArrayValueAndBound) {
  double storage[10] = {};
  const RealArray y(storage, 3, "Y");
  const RealArray work(storage, 10, "WORK");
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { y(0); }, lower_fault("Y", 0)},
      {[&] { y(4); }, upper_fault("Y", 4, 3)},
      {[&] { y(lowest); }, lower_fault("Y", lowest)},
      {[&] { y(highest); }, upper_fault("Y", highest, 3)},
      {[&] { work.slice(3, 4, "K1")(5); }, upper_fault("K1", 5, 4)},
      {[&] { work.slice(8, 5, "K1"); }, upper_fault("WORK", 12, 10)},
      {[&] { work.slice(0, 2, "K1"); }, lower_fault("WORK", 0)},
      {[&] { work.slice(1, 0, "EMPTY")(1); }, upper_fault("EMPTY", 1, 0)},
  };
  for (const auto& [access, message] : cases) {
    EXPECT_EXIT(access(), testing::ExitedWithCode(2), testing::EndsWith(message)) << message;
  }
}

}  // namespace
