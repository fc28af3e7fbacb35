// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/run_time_error.h"

namespace vorlane {

namespace {
// Gives the program's settings as typed values over a Profile, with a default for each one that is
// missing. Frequencies are stored in kHz and handed out in Hz, and one that does not fit raises
// the overflow error. The form's position goes back as text through FormatTwips. Settings keeps to
// the Profile interface, so the same code serves each kind of profile.
constexpr std::string_view kUser = "User";
constexpr std::string_view kLastData = "LastData";
constexpr ProfileKey kCallSign = {kUser, "CallSign"};
constexpr ProfileKey kFreqSpan = {kUser, "FreqSpan"};
constexpr ProfileKey kFreqScroll = {kUser, "FreqScroll"};
constexpr ProfileKey kFormLeft = {kLastData, "FormLeft"};
constexpr ProfileKey kFormTop = {kLastData, "FormTop"};
// ReadTogether passes this list on for the single pass, so a new setting belongs here as well.
constexpr std::array<ProfileKey, 5> kEveryKey = {kCallSign, kFreqSpan, kFreqScroll, kFormLeft,
                                                 kFormTop};
constexpr std::size_t kCallSignBufferSize = 10;  // nine characters and the terminating NUL
constexpr std::int32_t kHertzPerKilohertz = 1000;
}  // namespace

std::string Settings::ReadCallSign() {
    return profile_.GetString(kCallSign.section, kCallSign.key, "QZ9X", kCallSignBufferSize);
}

std::int32_t Settings::ReadSpanHz() { return ReadKilohertzAsHertz(kFreqSpan.key, 150); }

std::int32_t Settings::ReadScrollHz() { return ReadKilohertzAsHertz(kFreqScroll.key, 50); }

std::int32_t Settings::ReadFormLeftTwips() {
    return profile_.GetInt(kFormLeft.section, kFormLeft.key, 1065);
}

std::int32_t Settings::ReadFormTopTwips() {
    return profile_.GetInt(kFormTop.section, kFormTop.key, 2430);
}

void Settings::ReadTogether(const std::function<void()>& reads) {
    profile_.ReadTogether(kEveryKey, reads);
}

std::int32_t Settings::ReadKilohertzAsHertz(std::string_view key, std::int32_t default_khz) {
    const std::int32_t khz = profile_.GetInt(kUser, key, default_khz);
    // The default of 150 kHz gives 150000 Hz.
    if (const auto hz = CheckedMultiply(khz, kHertzPerKilohertz)) return *hz;
    // 2147483647 / 1000 truncates to 2147483. The same bound serves negative values, as -2147484
    // kHz would already pass the lower limit.
    constexpr std::int32_t kLimitKhz =
        std::numeric_limits<std::int32_t>::max() / kHertzPerKilohertz;
    throw OverflowError("\"" + std::string(key) + "\" in section [User] of " + profile_.Path() +
                        " is out of range: in kHz it must lie between -" +
                        std::to_string(kLimitKhz) + " and " + std::to_string(kLimitKhz) + ".");
}

void Settings::WritePosition(float left_twips, float top_twips) {
    // The entries hold only views, so both texts need names that outlive the call. One call also
    // keeps left and top from being saved apart.
    const std::string left = FormatTwips(left_twips);
    const std::string top = FormatTwips(top_twips);
    profile_.WriteStrings(kLastData, {{kFormLeft.key, left}, {kFormTop.key, top}});
}

std::string FormatTwips(float twips) {
    if (twips == 0.0f) twips = 0.0f;  // no "-0"
    // Room for any finite float in fixed form: the largest has 39 digits, the smallest a few dozen
    // decimals.
    char text[64];
    // The shortest text that reads back as the same single-precision value.
    const auto result = std::to_chars(text, text + sizeof text, twips, std::chars_format::fixed);
    // to_chars writes no terminating NUL, so the end comes from result.ptr.
    return std::string(text, result.ptr);
}

}  // namespace vorlane
