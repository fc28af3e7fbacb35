// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/panel/platform_profile.h"

#include <random>
#include <vector>

#include "core/profile_replacement.h"
#include "core/profile_text.h"
#include "windows/win32/win32.h"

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

// A new file `copy` holding what `original` holds, or empty without one; false, with the
// platform's error, when it cannot be made or the name is taken.
bool MakeCopy(const std::string* original, const std::string& copy) {
    if (original != nullptr) return CopyFileA(original->c_str(), copy.c_str(), TRUE) != FALSE;
    const HANDLE file = CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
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

void PlatformProfile::WriteStrings(std::string_view section, std::initializer_list<Entry> entries) {
    const std::string directory = path_.substr(0, path_.find_last_of('\\') + 1);
    const std::string file_name = path_.substr(directory.size());
    // One folder of our own under a folder that exists (%APPDATA%\Vorlane); a folder that
    // cannot be made leaves the write to fail below, as any folder it cannot write.
    if (make_folder_ && directory.size() > 1) {
        CreateDirectoryA(directory.substr(0, directory.size() - 1).c_str(), nullptr);
    }
    replacement::RemoveStale(directory.empty() ? "." : directory, file_name);

    // Only a plain file, or none at all, is replaced: a folder, a device or a pipe stays, and so
    // does a read-only file, which the platform's own write into it would refuse.
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return;
    constexpr DWORD kKept = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                            FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
    if (exists && (attributes & kKept) != 0) return;

    // A key that already holds its value is not written, and a file that holds every value is
    // left as it is, not even rewritten. The fallback differs from the value, so a missing key
    // never looks equal.
    std::vector<Entry> changes;
    for (const Entry& entry : entries) {
        const std::string absent = std::string(entry.value) + '\x01';
        if (Read(path_, section, entry.key, absent, absent.size() + 1) != entry.value) {
            changes.push_back(entry);
        }
    }
    if (changes.empty()) return;

    // The platform writes the new text into a copy of the file, under a name of our own beside
    // it, which then replaces the file in one move.
    std::random_device random;
    std::string copy;
    for (int attempt = 0; attempt < 8 && copy.empty(); ++attempt) {
        const std::string name =
            directory + replacement::Name(file_name, GetCurrentProcessId(),
                                          static_cast<std::uint32_t>(random()));
        if (MakeCopy(exists ? &path_ : nullptr, name)) {
            copy = name;
        } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            return;  // not a clash of names: no copy can be made here
        }
    }
    if (copy.empty()) return;
    bool written = true;
    for (const Entry& entry : changes) {
        written = written && WritePrivateProfileStringA(
                                 std::string(section).c_str(), std::string(entry.key).c_str(),
                                 std::string(entry.value).c_str(), copy.c_str()) != FALSE;
    }
    // On the disk before it replaces the file, so that a power cut leaves the one or the other.
    const HANDLE flush = CreateFileA(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    written = written && flush != INVALID_HANDLE_VALUE && FlushFileBuffers(flush) != FALSE;
    if (flush != INVALID_HANDLE_VALUE) CloseHandle(flush);
    if (!written || !MoveFileExA(copy.c_str(), path_.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(copy.c_str());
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
