// SPDX-License-Identifier: GPL-3.0-or-later
// Where vorlane.exe keeps Vorlane.ini.
//
// A copy in a folder of its own (an unpacked zip) keeps the file beside itself. The installer
// puts the program under the Program Files folder, which an ordinary user cannot write, so an
// installed panel keeps the file in the user's roaming application data instead. In order, the
// first that applies:
//   1. Vorlane.ini beside the program, when it exists (what every copy did before);
//   2. %APPDATA%\Vorlane\Vorlane.ini, when the program lives under a Program Files folder (the
//      64-bit or the 32-bit one); the folder is made at the first write;
//   3. Vorlane.ini beside the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/profile.h"

namespace vorlane::win32 {

// What the rule looks at, found by GatherSettingsFacts on the machine or written out by a test.
struct SettingsFacts {
    std::string program_directory;
    bool file_beside_program = false;
    std::vector<std::string> program_files;  // the Program Files folders of this machine
    std::string app_data;                    // %APPDATA%, the roaming application data folder
};

enum class SettingsReason { Existing, AppData, BesideProgram };

struct SettingsPlace {
    std::string path;
    SettingsReason reason;
};

SettingsPlace ChooseSettingsFile(const SettingsFacts& facts);

// Why the place was chosen, as `vorlane.exe --help` says it.
std::string_view DescribeReason(SettingsReason reason);

// Whether `path` is `folder` or lies inside it, letters compared without case as the file
// system does.
bool IsInFolder(std::string_view path, std::string_view folder);

// The facts about the program running from `program_directory`.
SettingsFacts GatherSettingsFacts(const std::string& program_directory);

// The settings file of the program in `directory`, as the rule above places it; the form's
// ProfileOpener. The file name is always Vorlane.ini.
std::unique_ptr<Profile> OpenSettingsFile(std::string_view directory, std::string_view file_name);

}  // namespace vorlane::win32
