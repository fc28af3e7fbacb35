#include "windows/platform_profile.h"

#include <vector>

#include "windows/win32.h"

namespace vorlane::win32 {

namespace {

// Long enough for any number the settings hold; a longer value is cut, and a cut number of
// digits reads as the 32-bit limit all the same.
constexpr DWORD kNumberBufferSize = 64;

std::string Read(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view fallback, std::size_t buffer_size) {
    if (buffer_size == 0) return {};
    std::vector<char> buffer(buffer_size, '\0');
    GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                             std::string(fallback).c_str(), buffer.data(),
                             static_cast<DWORD>(buffer.size()), path.c_str());
    buffer.back() = '\0';
    return buffer.data();
}

}  // namespace

std::string PlatformProfile::GetString(std::string_view section, std::string_view key,
                                       std::string_view fallback, std::size_t buffer_size) {
    return Read(path_, section, key, fallback, buffer_size);
}

// Read as text and parsed here rather than by GetPrivateProfileIntA, which wraps a number
// beyond 32 bits. An empty text is a missing key or an empty value: both take the fallback.
std::int32_t PlatformProfile::GetInt(std::string_view section, std::string_view key,
                                     std::int32_t fallback) {
    const std::string text = Read(path_, section, key, "", kNumberBufferSize);
    if (text.empty()) return fallback;
    return profile_text::ParseInt(text);
}

void PlatformProfile::WriteString(std::string_view section, std::string_view key,
                                  std::string_view value) {
    // A key that already holds the value leaves the file as it is, not even rewritten. The
    // fallback differs from the value, so a missing key never looks equal.
    const std::string absent = std::string(value) + '\x01';
    if (Read(path_, section, key, absent, absent.size() + 1) == value) return;

    const std::string directory = path_.substr(0, path_.find_last_of('\\') + 1);
    char copy[MAX_PATH];
    if (!GetTempFileNameA(directory.empty() ? "." : directory.c_str(), "vor", 0, copy)) return;
    // No file yet: the platform writes into the empty copy as into a new file.
    const bool copied = CopyFileA(path_.c_str(), copy, FALSE) ||
                        GetFileAttributesA(path_.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!copied ||
        !WritePrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                    std::string(value).c_str(), copy) ||
        !MoveFileExA(copy, path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(copy);
    }
}

std::string ProgramDirectory() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return ".";
        if (length < path.size()) {
            const std::string file(path.data(), length);
            return file.substr(0, file.find_last_of('\\'));
        }
        path.resize(path.size() * 2);
    }
}

std::unique_ptr<Profile> OpenPlatformProfile(std::string_view directory,
                                             std::string_view file_name) {
    return std::make_unique<PlatformProfile>(std::string(directory) + "\\" +
                                             std::string(file_name));
}

}  // namespace vorlane::win32
