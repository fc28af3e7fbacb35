// SPDX-License-Identifier: GPL-3.0-or-later
// The five settings of "Vorlane.ini", beside the program.
//
//   [User]      CallSign    text, at most 9 characters   default "QZ9X"   read only
//               FreqSpan    display span, kHz            default 150      read only
//               FreqScroll  arrow step, kHz              default 50       read only
//   [LastData]  FormLeft    window's left, twips         default 1065     written at shutdown
//               FormTop     window's top, twips          default 2430     written at shutdown
//
// Each default applies by itself, for a missing key, section or file. Nothing is written to
// [User]; the user edits it by hand. Nothing is cached beyond ReadTogether: start-up reads the
// five from one reading of the file, and the write at shutdown reads the file anew.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/profile.h"

namespace vorlane {

inline constexpr std::string_view kSettingsFileName = "Vorlane.ini";

class Settings {
  public:
    explicit Settings(Profile& profile) : profile_(profile) {}

    std::string ReadCallSign();

    // SpanHz and ScrollHz in Hz; raise "Overflow" when the value in kHz times 1000 does not fit
    // in 32 bits, naming the key, the file and the range that fits.
    std::int32_t ReadSpanHz();
    std::int32_t ReadScrollHz();

    std::int32_t ReadFormLeftTwips();
    std::int32_t ReadFormTopTwips();

    // Runs `reads`, whose reads above all come from one reading of the file, in one pass.
    void ReadTogether(const std::function<void()>& reads);

    // Writes "FormLeft" and then "FormTop", in one replacement of the file.
    void WritePosition(float left_twips, float top_twips);

  private:
    std::int32_t ReadKilohertzAsHertz(std::string_view key, std::int32_t default_khz);

    Profile& profile_;
};

// A window position as the settings file holds it: no leading blank, a minus sign in front of a
// negative value, and no decimal point for a whole number of twips ("1065", "-300", "1065.5").
std::string FormatTwips(float twips);

}  // namespace vorlane
