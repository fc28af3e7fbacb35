// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run_time_error.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vorlane {

namespace {
using Limits = std::numeric_limits<std::int32_t>;

// Builds run-time errors and does 32-bit arithmetic that does not wrap. Integer results are worked
// out in 64 bits, where two 32-bit operands cannot overflow, and then narrowed: the saturating
// functions clamp here, while CheckedMultiply returns nothing. RoundToInt32 starts from a double
// and throws what OverflowError builds.
std::int32_t Saturate(std::int64_t wide) {
    if (wide > Limits::max()) return Limits::max();
    if (wide < Limits::min()) return Limits::min();
    return static_cast<std::int32_t>(wide);
}
}  // namespace

// The base class is initialised first and copies the description, so moving it into description_
// afterwards is sound.
RunTimeError::RunTimeError(int number, std::string description, std::string detail)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      detail_(std::move(detail)) {}

std::string RunTimeError::Report() const {
    std::string report = "Run-time error '";
    report.append(std::to_string(number_)).append("':\n\n").append(description_);
    if (!detail_.empty()) report.append("\n\n").append(detail_);
    return report;
}

RunTimeError OverflowError(std::string detail) {
    // Only builds the error; the caller has to throw it.
    return RunTimeError(kOverflowErrorNumber, "Overflow", std::move(detail));
}

std::optional<std::int32_t> CheckedMultiply(std::int32_t a, std::int32_t b) {
    const std::int64_t wide = std::int64_t{a} * b;
    if (wide > Limits::max() || wide < Limits::min()) return std::nullopt;
    return static_cast<std::int32_t>(wide);
}

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) { return Saturate(std::int64_t{a} + b); }

std::int32_t SaturatingSubtract(std::int32_t a, std::int32_t b) {
    return Saturate(std::int64_t{a} - b);
}

std::int32_t RoundToInt32(double value) {
    // The default rounding mode of the floating-point unit is to nearest, ties to even.
    const double rounded = std::nearbyint(value);
    // Written as a negated range test so that NaN, which fails both comparisons, throws too. The
    // test follows the rounding: 2147483647.4 passes, 2147483647.5 becomes 2147483648 and throws.
    if (!(rounded >= Limits::min() && rounded <= Limits::max())) {
        throw OverflowError("A frequency of " + std::to_string(value) +
                            " Hz does not fit in a 32-bit value.");
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace vorlane
