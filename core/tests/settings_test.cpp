// SPDX-License-Identifier: GPL-3.0-or-later
// The five settings of "Vorlane.ini": defaults, units, the "Overflow" of a span or step too large
// for Hz in 32 bits, and the position written back at shutdown.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/profile.h"
#include "core/profile_text.h"
#include "core/run_time_error.h"
#include "core/settings.h"
#include "tests/support/support.h"

namespace vorlane::test {
namespace {

// Settings over a real file in a fresh folder; there is no file until a test writes one.
class SettingsTest : public ::testing::Test {
  protected:
    void WriteFile(std::string_view text) const { dir.Write(kSettingsFileName, text); }
    std::optional<std::string> ReadFile() const { return dir.Read(kSettingsFileName); }
    std::string Path() const { return dir.File(kSettingsFileName).string(); }

    // Members are built in the order declared, and each needs the one before: Path() asks dir for
    // its folder, profile takes that path, and settings reads through profile. Destruction runs in
    // reverse, so the folder outlives both users.
    TempDir dir;
    FileProfile profile{Path()};
    Settings settings{profile};
};

TEST_F(SettingsTest, DefaultsWithoutAFile) {
    EXPECT_EQ(settings.ReadCallSign(), "QZ9X");
    EXPECT_EQ(settings.ReadSpanHz(), 150000);
    EXPECT_EQ(settings.ReadScrollHz(), 50000);
    EXPECT_EQ(settings.ReadFormLeftTwips(), 1065);
    EXPECT_EQ(settings.ReadFormTopTwips(), 2430);
    EXPECT_FALSE(ReadFile().has_value()) << "reading creates no file";
}

// Each section holds one of its keys here, so a section that exists does not stop its missing keys
// from taking their defaults. FreqScroll=10 is in kHz and reads as 10000 Hz, while FormTop=900
// comes back unscaled.
TEST_F(SettingsTest, EachDefaultAppliesByItself) {
    WriteFile("[User]\nFreqScroll=10\n[LastData]\nFormTop=900\n");
    EXPECT_EQ(settings.ReadCallSign(), "QZ9X");
    EXPECT_EQ(settings.ReadSpanHz(), 150000);
    EXPECT_EQ(settings.ReadScrollHz(), 10000);
    EXPECT_EQ(settings.ReadFormLeftTwips(), 1065);
    EXPECT_EQ(settings.ReadFormTopTwips(), 900);
}

// Every key stands in the other section with a value unlike its default, so a lookup that ignored
// section headers would show up in one of these reads.
TEST_F(SettingsTest, KeysAreFoundInTheirOwnSectionOnly) {
    WriteFile("[LastData]\nCallSign=K1ABC\nFreqSpan=1\n[User]\nFormLeft=1\nFormTop=2\n");
    EXPECT_EQ(settings.ReadCallSign(), "QZ9X");
    EXPECT_EQ(settings.ReadSpanHz(), 150000);
    EXPECT_EQ(settings.ReadFormLeftTwips(), 1065);
    EXPECT_EQ(settings.ReadFormTopTwips(), 2430);
}

TEST_F(SettingsTest, CallSign) {
    struct Case {
        std::string_view line;
        std::string_view expected;
    };
    // The limit counts characters. DLØÅÆBCDEF is 10 characters in 13 bytes, and its first 9 take
    // 12 bytes. That literal is split before BCDEF because a hex escape takes every hex digit that
    // follows, so B would otherwise join \x86. A line without '=' counts as no key at all and
    // gives the default.
    const Case cases[] = {
        {"CallSign=K1ABC", "K1ABC"},
        {"CallSign=ABCDEFGHI", "ABCDEFGHI"},
        {"CallSign=ABCDEFGHIJKL", "ABCDEFGHI"},  // 12 characters: the first 9
        // Characters, not bytes: six of Å are 12 bytes, and all six are shown.
        {"CallSign=\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85",
         "\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85"},
        {"CallSign=DL\xC3\x98\xC3\x85\xC3\x86"
         "BCDEF",
         "DL\xC3\x98\xC3\x85\xC3\x86"
         "BCDE"},
        {"CallSign=", ""},  // present and empty: no default
        {"CallSign=\"\"", ""},
        {"callsign =  K1 ABC  ", "K1 ABC"},
        {"CallSign", "QZ9X"},
        {"Other=1", "QZ9X"},
    };
    // One settings object serves all the cases while the file changes under it, so this passes
    // only if each read goes back to the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        WriteFile("[User]\n" + std::string(c.line) + "\n");
        EXPECT_EQ(settings.ReadCallSign(), c.expected);
    }
}

// Ties a key to the method that reads it and to its default in Hz, so that the span and the step
// go through the same cases.
struct KilohertzKey {
    const char* key;
    std::int32_t (Settings::*read)();
    std::int32_t default_hz;
};

const KilohertzKey kKilohertzKeys[] = {
    {"FreqSpan", &Settings::ReadSpanHz, 150000},
    {"FreqScroll", &Settings::ReadScrollHz, 50000},
};

TEST_F(SettingsTest, SpanAndStepInHz) {
    struct Case {
        std::string_view value;
        std::int32_t expected_hz;
    };
    // The file holds whole kHz and the reads give Hz. Only the leading integer counts: 500.9 is
    // read as 500 and gives 500000, and text without leading digits gives 0. 0x32, 0o62 and
    // 0b110010 are all 50. The largest value that fits is 2147483 (0x20C49B), since 2147483000 is
    // below 2147483647 and another 1000 would pass it.
    const Case cases[] = {
        {"150", 150000},
        {"1", 1000},
        {"0", 0},
        {"-50", -50000},
        {"2147483", 2147483000},
        {"-2147483", -2147483000},
        {"500.9", 500000},
        {"12abc", 12000},
        {"abc", 0},
        {"0x32", 50000},
        {"0o62", 50000},
        {"0b110010", 50000},
        {"-0x32", -50000},
        {"0x20C49B", 2147483000},
    };
    for (const KilohertzKey& k : kKilohertzKeys) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.key) + "=" + std::string(c.value));
            WriteFile("[User]\n" + std::string(k.key) + "=" + std::string(c.value) + "\n");
            // The inner parentheses are needed because a call binds tighter than .* does.
            EXPECT_EQ((settings.*k.read)(), c.expected_hz);
        }
        // An empty value counts as absent here, unlike abc, which reads as 0, and unlike an empty
        // CallSign, which stays empty.
        WriteFile("[User]\n" + std::string(k.key) + "=\n");
        EXPECT_EQ((settings.*k.read)(), k.default_hz) << k.key << "= takes the default";
    }
}

TEST_F(SettingsTest, SpanOrStepBeyondHzIn32BitsRaisesOverflow) {
    for (const KilohertzKey& k : kKilohertzKeys) {
        // 2147484 (0x20C49C) is the first value whose Hz pass 32 bits. The longer ones do not fit
        // even before the multiplication. 0xFFFFFFFF would become -1 if it wrapped, and -1000 Hz
        // would then be taken as a valid span, so it must raise the error as well.
        for (const char* value : {"2147484", "-2147484", "99999999999", "-99999999999", "0x20C49C",
                                  "0xFFFFFFFF", "-0x80000000"}) {
            SCOPED_TRACE(std::string(k.key) + "=" + value);
            WriteFile("[User]\n" + std::string(k.key) + "=" + value + "\n");
            try {
                (settings.*k.read)();
                // Reached only when the read returns. Without it, a read that raised nothing would
                // pass unnoticed.
                ADD_FAILURE() << "no run-time error";
            } catch (const RunTimeError& error) {
                EXPECT_EQ(error.Number(), 6);
                EXPECT_EQ(error.Description(), "Overflow");
                // What the user needs to fix it: which key, which file, which values fit.
                EXPECT_NE(error.Detail().find(k.key), std::string::npos) << error.Detail();
                EXPECT_NE(error.Detail().find(Path()), std::string::npos) << error.Detail();
                // The space after the lower limit rules out a longer number such as -2147483648,
                // and the space before the upper one keeps it from matching inside the lower.
                EXPECT_NE(error.Detail().find("-2147483 "), std::string::npos) << error.Detail();
                EXPECT_NE(error.Detail().find(" 2147483"), std::string::npos) << error.Detail();
                EXPECT_NE(error.Report().find("Run-time error '6'"), std::string::npos);
            }
        }
    }
}

TEST_F(SettingsTest, OverflowOfOneKeyLeavesTheOtherReadable) {
    WriteFile("[User]\nFreqSpan=2147484\nFreqScroll=25\n");
    // The error belongs to the read of the one key, so the step in the same file still gives 25
    // kHz as 25000 Hz.
    EXPECT_THROW(settings.ReadSpanHz(), RunTimeError);
    EXPECT_EQ(settings.ReadScrollHz(), 25000);
}

TEST_F(SettingsTest, PositionReadsTheWholeTwips) {
    struct Case {
        std::string_view value;
        std::int32_t expected;
    };
    // Fractions are cut toward zero, so -300.5 gives -300 and not -301. Twips are not multiplied,
    // so a number too large is held at 2147483647 instead of raising Overflow.
    const Case cases[] = {
        {"1500", 1500},
        {"-300", -300},
        {"1065.7", 1065},
        {"-300.5", -300},
        {"0", 0},
        {"abc", 0},
        {"99999999999", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value));
        const std::string value(c.value);
        WriteFile("[LastData]\nFormLeft=" + value + "\nFormTop=" + value + "\n");
        EXPECT_EQ(settings.ReadFormLeftTwips(), c.expected);
        EXPECT_EQ(settings.ReadFormTopTwips(), c.expected);
    }
    WriteFile("[LastData]\nFormLeft=\nFormTop=\n");
    EXPECT_EQ(settings.ReadFormLeftTwips(), 1065);
    EXPECT_EQ(settings.ReadFormTopTwips(), 2430);
}

TEST_F(SettingsTest, FirstShutdownCreatesOnlyTheLastDataSection) {
    settings.WritePosition(1500, 900);
    // No [User] section appears, so the defaults of the other settings are not fixed in the file
    // by a shutdown.
    EXPECT_EQ(ReadFile(), "[LastData]\nFormLeft=1500\nFormTop=900\n");
    EXPECT_EQ(settings.ReadFormLeftTwips(), 1500);
    EXPECT_EQ(settings.ReadFormTopTwips(), 900);
}

TEST_F(SettingsTest, ShutdownChangesOnlyThePositionLines) {
    WriteFile(
        "; Vorlane\r\n[User]\r\nCallSign=K1ABC\r\nFreqSpan=200\r\n\r\n"
        "[LastData]\r\nFormTop=2430\r\nFormLeft=1065\r\n");
    // FormTop stands before FormLeft in this file, and both lines keep their places and their CRLF
    // ends. The half twip is written in full, but reading cuts 900.5 to 900.
    settings.WritePosition(-300, 900.5f);
    EXPECT_EQ(ReadFile(),
              "; Vorlane\r\n[User]\r\nCallSign=K1ABC\r\nFreqSpan=200\r\n\r\n"
              "[LastData]\r\nFormTop=900.5\r\nFormLeft=-300\r\n");
    EXPECT_EQ(settings.ReadFormLeftTwips(), -300);
    EXPECT_EQ(settings.ReadFormTopTwips(), 900);
}

TEST_F(SettingsTest, ShutdownAddsWhatIsMissing) {
    // The last line has no line end, so one must be added first, or the section header would
    // become part of the call sign. The position equals the defaults and is written all the same.
    WriteFile("[User]\nCallSign=K1ABC");
    settings.WritePosition(1065, 2430);
    EXPECT_EQ(ReadFile(), "[User]\nCallSign=K1ABC\n[LastData]\nFormLeft=1065\nFormTop=2430\n");
}

TEST(FormatTwips, WholeTwipsWithoutAPointAndFractionsThatReadBackWhole) {
    struct Case {
        float twips;
        std::string_view text;
        std::int32_t read_back;
    };
    // Negative zero loses its sign. 1e10 must come out as plain digits, because a form such as
    // 1e+10 would read back as 1; written whole, it is held at the 32-bit limit. The fractions are
    // exact in binary, so their texts are exact too.
    const Case cases[] = {
        {1065.0f, "1065", 1065},
        {-300.0f, "-300", -300},
        {1500.0f, "1500", 1500},
        {900.0f, "900", 900},
        {0.0f, "0", 0},
        {-0.0f, "0", 0},
        {1065.5f, "1065.5", 1065},
        {-300.25f, "-300.25", -300},
        {0.75f, "0.75", 0},
        {16777216.0f, "16777216", 16777216},
        {1e10f, "10000000000", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twips);
        const std::string text = FormatTwips(c.twips);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(profile_text::ParseInt(text), c.read_back);
    }
}

}  // namespace
}  // namespace vorlane::test
