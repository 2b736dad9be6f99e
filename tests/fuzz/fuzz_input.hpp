// Decoding of fuzz input bytes into values that favour the interesting ones: each value is
// mostly an ordinary one, often a boundary or non-finite one, sometimes anything at all.
// When the bytes run out every value is the ordinary one.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  std::uint8_t byte() { return bytes_.ConsumeIntegral<std::uint8_t>(); }
  bool flag() { return bytes_.ConsumeBool(); }

  // `ordinary`, a special value, `typical` scaled by a power of two with either sign, or any
  // bit pattern.
  double real(double ordinary, double typical) {
    const std::uint8_t choice = byte();
    if (choice < 112) return ordinary;
    if (choice < 112 + kSpecialReals.size()) return kSpecialReals[choice - 112];
    if (choice < 240) {
      const int exponent = bytes_.ConsumeIntegralInRange(-60, 60);
      return (flag() ? -typical : typical) * std::ldexp(1.0, exponent);
    }
    return std::bit_cast<double>(bytes_.ConsumeIntegral<std::uint64_t>());
  }
  double real(double ordinary) { return real(ordinary, ordinary == 0.0 ? 1.0 : ordinary); }

  // `ordinary`, a special value, a value in [lo, hi], or any 32-bit value.
  int integer(int ordinary, int lo, int hi) {
    const std::uint8_t choice = byte();
    if (choice < 112) return ordinary;
    if (choice < 112 + kSpecialIntegers.size()) return kSpecialIntegers[choice - 112];
    if (choice < 240) return bytes_.ConsumeIntegralInRange(lo, hi);
    return bytes_.ConsumeIntegral<int>();
  }

  std::int64_t any_int64() { return bytes_.ConsumeIntegral<std::int64_t>(); }
  std::string text(std::size_t max_length) { return bytes_.ConsumeRandomLengthString(max_length); }

 private:
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  static constexpr std::array<double, 24> kSpecialReals = {
      0.0,     -0.0,    std::numeric_limits<double>::quiet_NaN(), kInf, -kInf,
      std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(), 1.0e-35, 1.0, -1.0, 1.0e-4, 0.2, 2.220446049250313e-16,
      1.0e-300, 1.0e300, -1.0e300, 0.5, 1.0 - 1.0e-16, 1.0e-35 * (1.0 + 1.0e-15), 6.1, 100.0};
  static constexpr std::array<int, 12> kSpecialIntegers = {
      0, -1, 1, 2, 3, 4, INT_MAX, INT_MIN, INT_MAX - 20, 1000, 100000, -1000};

  FuzzedDataProvider bytes_;
};

}  // namespace fuzz
