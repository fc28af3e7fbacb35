// SPDX-License-Identifier: GPL-3.0-or-later
// Where the panel on Linux keeps Vorlane.ini: the rule over written-out facts, the facts found
// on this machine, and the file that makes its folder at the first write and notes a position
// it could not keep.
#include "linux/app/settings_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/settings.h"
#include "tests/support/support.h"

namespace vorlane {
namespace {

using test::TempDir;

// Follows the choice of the settings file through its three stages. ChooseSettingsFile gets
// invented facts, built by Facts and WithOption, and must give the path and reason of each
// RuleCase row. LookAround must gather such facts from this machine, with HOME and XDG_CONFIG_HOME
// replaced through ScopedEnv where a test depends on them. OpenSettingsFile then gets a path with
// a reason, inside a TempDir, and is driven through Settings; the tests compare what is on disk
// and what UnkeptReport says after a write.
struct RuleCase {
    const char* what;
    SettingsFacts facts;
    const char* path;
    SettingsReason reason;
};

// The program folder is fixed, so a row that expects the file beside the program names
// /opt/vorlane/bin. An empty config_home stands for an unset variable: with the default home the
// expected path is then /home/op/.config/vorlane/Vorlane.ini. The option stays unset here.
SettingsFacts Facts(bool installed, bool file_beside, bool writable, std::string config_home = "",
                    std::string home = "/home/op") {
    SettingsFacts facts;
    facts.program_directory = "/opt/vorlane/bin";
    facts.installed = installed;
    facts.file_beside_program = file_beside;
    facts.program_directory_writable = writable;
    facts.config_home = std::move(config_home);
    facts.home = std::move(home);
    return facts;
}

// Works on a copy of the facts and changes nothing but the option, so a row shows what the option
// overrides.
SettingsFacts WithOption(SettingsFacts facts, std::string option) {
    facts.option = std::move(option);
    return facts;
}

TEST(SettingsLocation, TheFirstRuleThatAppliesChoosesTheFile) {
    using enum SettingsReason;
    // Together the rows fix the precedence: the option, then a file already beside the program,
    // then a writable folder that is not the install folder, then the configuration folder, and
    // beside the program again when there is no home. For example, Facts(true, true, false) gives
    // Existing, and the same facts with an option give Option.
    const RuleCase cases[] = {
        {"a copy in a writable folder of its own", Facts(false, false, true),
         "/opt/vorlane/bin/Vorlane.ini", BesideProgram},
        {"installed", Facts(true, false, false), "/home/op/.config/vorlane/Vorlane.ini",
         ConfigFolder},
        {"installed, the user may write there (root in /usr/bin)", Facts(true, false, true),
         "/home/op/.config/vorlane/Vorlane.ini", ConfigFolder},
        {"in a read-only folder, not installed", Facts(false, false, false),
         "/home/op/.config/vorlane/Vorlane.ini", ConfigFolder},
        {"installed, with a file beside it from before", Facts(true, true, false),
         "/opt/vorlane/bin/Vorlane.ini", Existing},
        {"a copy with its file", Facts(false, true, true), "/opt/vorlane/bin/Vorlane.ini",
         Existing},
        {"XDG_CONFIG_HOME set", Facts(true, false, false, "/cfg"), "/cfg/vorlane/Vorlane.ini",
         ConfigFolder},
        {"XDG_CONFIG_HOME relative: ignored", Facts(true, false, false, "cfg"),
         "/home/op/.config/vorlane/Vorlane.ini", ConfigFolder},
        {"no home at all: beside the program, nowhere better", Facts(true, false, false, "", ""),
         "/opt/vorlane/bin/Vorlane.ini", BesideProgram},
        {"--settings over a file beside the program",
         WithOption(Facts(true, true, false), "/tmp/other.ini"), "/tmp/other.ini", Option},
        {"--settings in a writable copy", WithOption(Facts(false, false, true), "/tmp/x.ini"),
         "/tmp/x.ini", Option},
    };
    for (const RuleCase& c : cases) {
        // Path and reason are both compared because one path can come from two rules:
        // /opt/vorlane/bin/Vorlane.ini is expected as BesideProgram and as Existing.
        const SettingsPlace place = ChooseSettingsFile(c.facts);
        EXPECT_EQ(place.path, c.path) << c.what;
        EXPECT_EQ(place.reason, c.reason) << c.what;
    }
}

// Sets an environment variable for the test's length.
class ScopedEnv {
  public:
    // A null value removes the variable for the test's length. The name is kept as a pointer, so
    // it must outlive this object, as a string literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string at once, since the setenv or unsetenv below may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was set but empty comes back as empty; one that was not set at all is
    // removed again.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsLocation, LookAroundFindsTheRunningProgramAndItsFolder) {
    const ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/cfg");
    const ScopedEnv home("HOME", "/home/tester");
    const std::string here = RunningProgramDirectory();
    // Ties the folder found to the real executable, so this test needs the program to be built
    // under this name.
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(here) / "linux_unit_tests"));

    // The second argument is the install folder; passing the program's own folder makes it count
    // as installed.
    const SettingsFacts installed_here = LookAround(std::nullopt, here);
    EXPECT_TRUE(installed_here.installed);
    EXPECT_EQ(installed_here.program_directory, here);
    EXPECT_EQ(installed_here.config_home, "/somewhere/cfg");
    EXPECT_EQ(installed_here.home, "/home/tester");
    EXPECT_FALSE(installed_here.option);

    // The same folder by another spelling is still the install folder.
    EXPECT_TRUE(
        LookAround(std::nullopt, here + "/../" + std::filesystem::path(here).filename().string())
            .installed);
    EXPECT_FALSE(LookAround(std::nullopt, "/nonexistent/bin").installed);
    // An empty install folder must match nothing, not even by being resolved to some real folder.
    EXPECT_FALSE(LookAround(std::nullopt, "").installed);
}

TEST(SettingsLocation, ARelativeSettingsOptionIsTakenFromTheCurrentFolder) {
    // The expected path has no "sub/.." left, so the option is made absolute and normalised as
    // well.
    const SettingsFacts facts = LookAround(std::string("sub/../mine.ini"), "/usr/bin");
    EXPECT_EQ(facts.option, (std::filesystem::current_path() / "mine.ini").string());
}

TEST(SettingsLocation, WithoutHomeTheUsersFolderComesFromThePasswordDatabase) {
    // With HOME removed, a home can still be found only if the user running the tests has one in
    // the password database.
    const ScopedEnv home("HOME", nullptr);
    EXPECT_FALSE(LookAround(std::nullopt, "/usr/bin").home.empty());
}

TEST(SettingsFile, TheConfigurationFolderIsMadeAtTheFirstWriteOnly) {
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "cfg" / "vorlane" / "Vorlane.ini";
    auto settings = OpenSettingsFile({file.string(), SettingsReason::ConfigFolder});

    Settings reader(*settings);
    // No file exists yet, so this value is the default for a missing entry.
    EXPECT_EQ(reader.ReadCallSign(), "QZ9X");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "cfg")) << "made by a read";

    // Must come after the check above, which proves that opening and reading leave the disk alone.
    reader.WritePosition(1500, 900);
    EXPECT_EQ(dir.Read("cfg/vorlane/Vorlane.ini"), "[LastData]\nFormLeft=1500\nFormTop=900\n");
    // Exactly 0700: the new folder is open to its owner and to nobody else.
    EXPECT_EQ(
        std::filesystem::status(dir.Path() / "cfg").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    EXPECT_FALSE(settings->UnkeptReport());
}

TEST(SettingsFile, AFileNamedOutrightGetsNoFolderMade) {
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "missing" / "mine.ini";
    // The reason decides, not the path: a missing folder is made for ConfigFolder but not for
    // Option.
    auto settings = OpenSettingsFile({file.string(), SettingsReason::Option});
    Settings(*settings).WritePosition(1500, 900);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
    // Asserted, not expected, because the next line dereferences the report.
    ASSERT_TRUE(settings->UnkeptReport());
    EXPECT_NE(settings->UnkeptReport()->find(file.string()), std::string::npos);
}

TEST(SettingsFile, APositionThatCannotBeWrittenIsReportedAndTheFileStays) {
    TempDir dir;
    // A folder that cannot be made, for root too: a plain file stands in its place.
    dir.Write("cfg", "not a folder");
    auto settings = OpenSettingsFile(
        {(dir.Path() / "cfg" / "vorlane" / "Vorlane.ini").string(), SettingsReason::ConfigFolder});
    Settings(*settings).WritePosition(1500, 900);
    const std::optional<std::string> report = settings->UnkeptReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, "vorlane: the window's position is not kept: cannot write " +
                           (dir.Path() / "cfg" / "vorlane" / "Vorlane.ini").string() +
                           " (its folder cannot be made); the file is left as it was");
    EXPECT_EQ(dir.Read("cfg"), "not a folder");
}

TEST(SettingsFile, APositionTheFileHoldsAlreadyIsKept) {
    TempDir dir;
    dir.Write("Vorlane.ini", "[LastData]\r\nFormLeft=1500\r\nFormTop=900\r\n");
    auto settings = OpenSettingsFile({dir.File("Vorlane.ini").string(), SettingsReason::Existing});
    // Writing the values already there counts as kept, so no report may appear.
    Settings(*settings).WritePosition(1500, 900);
    EXPECT_FALSE(settings->UnkeptReport());
    // Now both values change, to a negative and a fractional one. The file's CRLF line ends must
    // survive, and 1065.5 must be written with its fraction while whole numbers get none.
    Settings(*settings).WritePosition(-300, 1065.5F);
    EXPECT_FALSE(settings->UnkeptReport());
    EXPECT_EQ(dir.Read("Vorlane.ini"), "[LastData]\r\nFormLeft=-300\r\nFormTop=1065.5\r\n");
}

}  // namespace
}  // namespace vorlane
