// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/settings/settings_location.h"

#include "core/file_error.h"
#include "core/settings.h"
#include "core/wide_text.h"
#include "windows/win32/win32.h"

#include <knownfolders.h>  // after <windows.h>, which they need
#include <shlobj.h>

namespace vorlane::win32 {

namespace {

using wide::Utf16;
using wide::Utf8;

// The known folder `id`, or nothing where the system has none.
std::string KnownFolder(REFKNOWNFOLDERID id) {
    // Stays null if the call fails, so the free below has a defined value to work on either way.
    PWSTR path = nullptr;
    std::string found;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) found = Utf8(path);
    // The shell allocates the text and the caller owns it, to be freed whether the call succeeded
    // or not; CoTaskMemFree does nothing on null.
    CoTaskMemFree(path);
    return found;
}

// The long form of `path`, where it was given in 8.3 short names (C:\PROGRA~1\...).
std::string LongPath(const std::string& path) {
    const std::wstring wide = wide::FilePath(path);
    // Asked with no buffer, the call returns the size needed with the closing null, or 0 on
    // failure, such as a path that does not exist; the path is then kept as given.
    const DWORD size = GetLongPathNameW(wide.c_str(), nullptr, 0);
    if (size == 0) return path;
    std::wstring long_path(size, L'\0');
    const DWORD length = GetLongPathNameW(wide.c_str(), long_path.data(), size);
    // On success the length leaves out the closing null, so it is below `size`. A length of `size`
    // or more means the name grew between the two calls and the buffer was not filled.
    if (length == 0 || length >= size) return path;
    long_path.resize(length);
    return wide::PathText(long_path);
}

// Adds a backslash only where one is missing: "C:\" and "Vorlane.ini" give "C:\Vorlane.ini". An
// empty directory gives the bare name.
std::string Join(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + std::string(name);
}

}  // namespace

SettingsPlace ChooseSettingsFile(const SettingsFacts& facts) {
    const std::string beside = Join(facts.program_directory, kSettingsFileName);
    // Comes before the Program Files test, so an installed program with a file beside it goes on
    // using that file.
    if (facts.file_beside_program) return {beside, SettingsReason::Existing};
    for (const std::string& folder : facts.program_files) {
        // Without a known application data folder the joined path would be the relative
        // "Vorlane\Vorlane.ini", which depends on the current directory; the choice falls to the
        // program's folder instead.
        if (!facts.app_data.empty() && IsInFolder(facts.program_directory, folder)) {
            return {Join(Join(facts.app_data, "Vorlane"), kSettingsFileName),
                    SettingsReason::AppData};
        }
    }
    return {beside, SettingsReason::BesideProgram};
}

std::string_view DescribeReason(SettingsReason reason) {
    switch (reason) {
        case SettingsReason::Existing: return "the file beside the program";
        case SettingsReason::AppData:
            return "the program is installed under Program Files; the folder is made at the "
                   "first write";
        case SettingsReason::BesideProgram: return "beside the program, a copy of its own";
    }
    // Each enumerator returns above; only a value outside the enumeration gets here.
    return {};
}

bool IsInFolder(std::string_view path, std::string_view folder) {
    while (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
    if (folder.empty() || path.size() < folder.size()) return false;
    // A common beginning is not enough: in "C:\Program Files (x86)\Vorlane" the character after
    // the 16 of "C:\Program Files" is a space, so the path is outside.
    if (path.size() > folder.size() && path[folder.size()] != '\\') return false;
    // The cut falls at the end of the path or just before a backslash, so it splits no UTF-8
    // character.
    const std::wstring head = Utf16(path.substr(0, folder.size()));
    const std::wstring wide_folder = Utf16(folder);
    // Compares without case and without regard to the user's locale. A failed call returns 0,
    // which is not CSTR_EQUAL, and reads as outside.
    return CompareStringOrdinal(head.data(), static_cast<int>(head.size()), wide_folder.data(),
                                static_cast<int>(wide_folder.size()), TRUE) == CSTR_EQUAL;
}

namespace {

// The program's folder and whether the file is beside it.
SettingsFacts LookBeside(const std::string& program_directory) {
    SettingsFacts facts;
    // IsInFolder compares text, so a program started through C:\PROGRA~1 would not match
    // "C:\Program Files" unless both sides are in the long form.
    facts.program_directory = LongPath(program_directory);
    const DWORD attributes = GetFileAttributesW(
        wide::FilePath(Join(facts.program_directory, kSettingsFileName)).c_str());
    facts.file_beside_program = attributes != INVALID_FILE_ATTRIBUTES;
    return facts;
}

void LookAtKnownFolders(SettingsFacts& facts) {
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
        if (std::string folder = KnownFolder(*id); !folder.empty()) {
            facts.program_files.push_back(LongPath(folder));
        }
    }
    // Stays empty when the system names no such folder; ChooseSettingsFile then passes over the
    // application data rule.
    facts.app_data = KnownFolder(FOLDERID_RoamingAppData);
}

}  // namespace

SettingsFacts GatherSettingsFacts(const std::string& program_directory) {
    SettingsFacts facts = LookBeside(program_directory);
    LookAtKnownFolders(facts);
    return facts;
}

std::string RunningProgramDirectory() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return ".";
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length is a whole path. Otherwise the buffer doubles, 260 to 520 to 1040, and
        // the call is repeated.
        if (length < path.size()) {
            const std::string file = wide::PathText({path.data(), length});
            return file.substr(0, file.find_last_of('\\'));
        }
        path.resize(path.size() * 2);
    }
}

SettingsFile::SettingsFile(std::string path, bool make_folder)
    : file_(std::move(path)), make_folder_(make_folder) {}

std::string SettingsFile::GetString(std::string_view section, std::string_view key,
                                    std::string_view fallback, std::size_t buffer_size) {
    return file_.GetString(section, key, fallback, buffer_size);
}

std::int32_t SettingsFile::GetInt(std::string_view section, std::string_view key,
                                  std::int32_t fallback) {
    return file_.GetInt(section, key, fallback);
}

// One folder of our own under a folder that exists (%APPDATA%\Vorlane); a folder that cannot be
// made leaves the write to fail, as any folder it cannot write, and the write names the cause.
void SettingsFile::WriteStrings(std::string_view section, std::initializer_list<Entry> entries) {
    const std::string& path = file_.Path();
    const std::size_t folder_end = path.find_last_of('\\');
    if (make_folder_ && folder_end != std::string::npos && folder_end > 0) {
        // Tried before each write. The result is not looked at, since the call also fails when the
        // folder is already there, and the write below reports what matters. Only the last folder
        // of the path is made, not its parents.
        CreateDirectoryW(wide::FilePath(path.substr(0, folder_end)).c_str(), nullptr);
    }
    // Replaced at each write, so a write that succeeds clears the cause an earlier one left.
    unkept_ = file_.Write(section, entries);
}

std::optional<std::string> SettingsFile::UnkeptReport() const {
    if (!unkept_) return std::nullopt;
    return UnkeptPositionLine(file_.Path(), unkept_);
}

std::unique_ptr<SettingsFile> OpenSettingsFile(const SettingsPlace& place) {
    return std::make_unique<SettingsFile>(place.path, place.reason == SettingsReason::AppData);
}

}  // namespace vorlane::win32
