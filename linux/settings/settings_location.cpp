// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/settings/settings_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/file_error.h"
#include "core/settings.h"

namespace vorlane {

namespace {

namespace fs = std::filesystem;

// `name` has to be relative: joined to an absolute one, fs::path drops the directory.
std::string Join(std::string_view directory, std::string_view name) {
    return (fs::path(directory) / name).string();
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string ConfigHome(const SettingsFacts& facts) {
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory specification asks, and
    // .config under the home folder is used instead. An empty result means that there is no
    // configuration folder to choose.
    if (IsAbsolute(facts.config_home)) return facts.config_home;
    if (IsAbsolute(facts.home)) return Join(facts.home, ".config");
    return {};
}

// Makes the folders of `path` that are missing, each only for the user, as the configuration
// folder's own rules ask; the error of the one that could not be made.
std::error_code MakeFolders(const fs::path& folder) {
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        // The path is built up from "/" one folder at a time, and EEXIST lets those already there
        // pass. After a failure the folders made so far remain.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return LastSystemError();
    }
    return {};
}

}  // namespace

// The first rule that fits wins. A file already beside the program is used even if the program is
// installed; the configuration folder counts only when there is none.
SettingsPlace ChooseSettingsFile(const SettingsFacts& facts) {
    if (facts.option) return {*facts.option, SettingsReason::Option};
    const std::string beside = Join(facts.program_directory, kSettingsFileName);
    if (facts.file_beside_program) return {beside, SettingsReason::Existing};
    const std::string config_home = ConfigHome(facts);
    // Without a usable configuration folder even an installed program falls through to the place
    // beside it.
    if ((facts.installed || !facts.program_directory_writable) && !config_home.empty()) {
        return {Join(Join(config_home, "vorlane"), kSettingsFileName),
                SettingsReason::ConfigFolder};
    }
    return {beside, SettingsReason::BesideProgram};
}

std::string_view DescribeReason(SettingsReason reason) {
    switch (reason) {
        case SettingsReason::Option: return "given with --settings";
        case SettingsReason::Existing: return "the file beside the program";
        case SettingsReason::ConfigFolder:
            return "the program is installed or its folder is read-only; the folder is made at "
                   "the first write";
        case SettingsReason::BesideProgram: return "beside the program, a copy of its own";
    }
    // Reached only by a value outside the enum.
    return {};
}

SettingsFacts GatherSettingsFacts(std::optional<std::string> option,
                                  std::string_view installed_mark) {
    SettingsFacts facts;
    // Fixed against the current directory now, so a later change of directory does not move the
    // file. The ".." parts are resolved in the text alone, without following symbolic links.
    if (option) facts.option = fs::absolute(*option).lexically_normal().string();
    facts.program_directory = RunningProgramDirectory();
    std::error_code error;
    // A check that fails with an error counts as no; `error` is there to keep these calls from
    // throwing.
    facts.installed = !installed_mark.empty() &&
                      fs::is_regular_file(Join(facts.program_directory, installed_mark), error);
    facts.file_beside_program = fs::exists(Join(facts.program_directory, kSettingsFileName), error);
    facts.program_directory_writable = ::access(facts.program_directory.c_str(), W_OK) == 0;
    if (const char* config_home = std::getenv("XDG_CONFIG_HOME")) facts.config_home = config_home;
    // A HOME that is set but empty is treated like a missing one, and the user database is asked.
    if (const char* home = std::getenv("HOME"); home && *home) {
        facts.home = home;
    } else if (const passwd* user = ::getpwuid(::getuid())) {
        facts.home = user->pw_dir;
    }
    return facts;
}

std::string RunningProgramDirectory() {
    std::error_code error;
    // The link leads to the running binary, however it was started.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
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

void SettingsFile::WriteStrings(std::string_view section, std::initializer_list<Entry> entries) {
    // Folders are made at the write, not at opening, so a run that saves nothing leaves none
    // behind.
    const std::error_code folder =
        make_folder_ ? MakeFolders(fs::path(file_.Path()).parent_path()) : std::error_code();
    // Tried even when a folder failed. Each write replaces the last result, so a later success
    // clears the report.
    unkept_ = file_.Write(section, entries);
    // A folder that could not be made says more than the missing folder the write then met.
    if (unkept_ && folder) unkept_ = folder;
}

std::optional<std::string> SettingsFile::UnkeptReport() const {
    if (!unkept_) return std::nullopt;
    return UnkeptPositionLine(file_.Path(), unkept_);
}

std::unique_ptr<SettingsFile> OpenSettingsFile(const SettingsPlace& place) {
    // Elsewhere a missing folder is not created; the write reports it.
    return std::make_unique<SettingsFile>(place.path, place.reason == SettingsReason::ConfigFolder);
}

}  // namespace vorlane
