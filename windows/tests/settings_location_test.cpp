// SPDX-License-Identifier: GPL-3.0-or-later
// Where vorlane.exe keeps Vorlane.ini: the rule over written-out facts, the folder test, the
// facts of this machine, and the folder made at the first write.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/support.h"
#include "windows/panel/platform_profile.h"
#include "windows/panel/settings_place.h"

namespace vorlane::win32 {
namespace {

using vorlane::test::TempDir;

TEST(SettingsPlace, TheFirstRuleThatAppliesChoosesTheFile) {
    const std::vector<std::string> program_files = {"C:\\Program Files", "C:\\Program Files (x86)"};
    const std::string app_data = "C:\\Users\\op\\AppData\\Roaming";
    struct Case {
        const char* program_directory;
        bool file_beside_program;
        std::string app_data;
        const char* path;
        SettingsReason reason;
    };
    const Case cases[] = {
        // A file beside the program wins, installed or not.
        {"C:\\Program Files\\Vorlane", true, app_data, "C:\\Program Files\\Vorlane\\Vorlane.ini",
         SettingsReason::Existing},
        {"D:\\Ham\\Vorlane", true, app_data, "D:\\Ham\\Vorlane\\Vorlane.ini",
         SettingsReason::Existing},
        // Installed under either Program Files folder, in any case of letters.
        {"C:\\Program Files\\Vorlane", false, app_data,
         "C:\\Users\\op\\AppData\\Roaming\\Vorlane\\Vorlane.ini", SettingsReason::AppData},
        {"c:\\PROGRAM FILES (X86)\\Vorlane", false, app_data,
         "C:\\Users\\op\\AppData\\Roaming\\Vorlane\\Vorlane.ini", SettingsReason::AppData},
        // A copy elsewhere, and one in a folder whose name only begins like Program Files.
        {"D:\\Ham\\Vorlane", false, app_data, "D:\\Ham\\Vorlane\\Vorlane.ini",
         SettingsReason::BesideProgram},
        {"C:\\Program Files Old\\Vorlane", false, app_data,
         "C:\\Program Files Old\\Vorlane\\Vorlane.ini", SettingsReason::BesideProgram},
        // No application data folder known: beside the program all the same.
        {"C:\\Program Files\\Vorlane", false, "", "C:\\Program Files\\Vorlane\\Vorlane.ini",
         SettingsReason::BesideProgram},
    };
    for (const Case& c : cases) {
        const SettingsPlace place = ChooseSettingsFile(
            {c.program_directory, c.file_beside_program, program_files, c.app_data});
        EXPECT_EQ(place.path, c.path) << c.program_directory;
        EXPECT_EQ(place.reason, c.reason) << c.program_directory;
    }
}

TEST(SettingsPlace, AFolderHoldsItselfAndWhatLiesBelowIt) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"C:\\Program Files", "C:\\Program Files", true},
        {"C:\\Program Files\\Vorlane", "C:\\Program Files", true},
        {"C:\\Program Files\\Vorlane", "C:\\Program Files\\", true},
        {"c:\\program files\\vorlane", "C:\\Program Files", true},
        {"C:\\Program Files (x86)\\Vorlane", "C:\\Program Files", false},
        {"C:\\Program", "C:\\Program Files", false},
        {"C:\\Program Files", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsInFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
}

TEST(SettingsPlace, ThisProgramRunsFromACopyOfItsOwn) {
    const SettingsFacts facts = GatherSettingsFacts(ProgramDirectory());
    EXPECT_FALSE(facts.program_files.empty());
    EXPECT_FALSE(facts.app_data.empty());
    EXPECT_EQ(ChooseSettingsFile(facts).reason, SettingsReason::BesideProgram)
        << facts.program_directory;
}

TEST(SettingsPlace, TheApplicationDataFolderIsMadeAtTheFirstWriteOnly) {
    TempDir dir;
    const std::string path = (dir.Path() / "Vorlane" / "Vorlane.ini").string();
    PlatformProfile made(path, true);
    EXPECT_EQ(made.GetInt("LastData", "FormLeft", 7), 7);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Vorlane"));
    made.WriteStrings("LastData", {{"FormLeft", "1065"}, {"FormTop", "2430"}});
    EXPECT_EQ(dir.Read("Vorlane\\Vorlane.ini"), "[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n");

    // Without the folder asked for, a missing folder stays missing.
    const std::string elsewhere = (dir.Path() / "Other" / "Vorlane.ini").string();
    PlatformProfile(elsewhere, false).WriteStrings("LastData", {{"FormLeft", "1"}});
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Other"));
}

}  // namespace
}  // namespace vorlane::win32
