// SPDX-License-Identifier: GPL-3.0-or-later
// The run-time error that ends the program, and the checked 32-bit arithmetic that raises it.
//
// A handler that meets a value it cannot hold (a span in kHz whose value in Hz does not fit in
// 32 bits) raises RunTimeError. Nothing inside a handler catches it: the form catches it in one
// place, has the front end show the report, and the program ends without running shutdown.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorlane {

class RunTimeError : public std::runtime_error {
  public:
    // `detail` says what to fix (which setting, which file, which values fit); may be empty.
    RunTimeError(int number, std::string description, std::string detail);

    int Number() const { return number_; }
    const std::string& Description() const { return description_; }
    const std::string& Detail() const { return detail_; }

    // The whole report as a user reads it: "Run-time error '6':", the description, the detail.
    std::string Report() const;

  private:
    int number_;
    std::string description_;
    std::string detail_;
};

inline constexpr int kOverflowErrorNumber = 6;

RunTimeError OverflowError(std::string detail);

// a * b when it fits in a signed 32-bit integer, nothing when it does not.
std::optional<std::int32_t> CheckedMultiply(std::int32_t a, std::int32_t b);

// a + b, held at the nearest 32-bit limit where it would leave the range.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b);

// a - b, held at the nearest 32-bit limit where it would leave the range.
std::int32_t SaturatingSubtract(std::int32_t a, std::int32_t b);

// The nearest signed 32-bit integer to `value`, a tie going to the even one; raises "Overflow"
// for a value outside the 32-bit range.
std::int32_t RoundToInt32(double value);

}  // namespace vorlane
