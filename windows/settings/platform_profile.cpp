// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/settings/platform_profile.h"

#include <vector>

#include "core/file_error.h"
#include "core/profile_replacement.h"
#include "core/profile_text.h"
#include "core/wide_text.h"
#include "windows/win32/win32.h"

namespace vorlane::win32 {

namespace {

using wide::FilePath;
using wide::Utf16;

// Long enough for any number the settings hold; a longer value is cut, and a cut number of
// digits reads as the 32-bit limit all the same.
constexpr DWORD kNumberBufferSize = 64;

// The wide profile functions read and write the file's own text as the narrow ones did: in the
// ANSI code page, or in UTF-16 where the file is UTF-16 already. They take a path of fewer than
// MAX_PATH characters only: beyond, they find no file, and a write goes nowhere yet reports
// success. A file at a longer path is read and written through a copy of it in the temporary
// folder.
bool FitsProfileCalls(const std::wstring& path) { return path.size() < MAX_PATH; }

// A file of ours in the temporary folder, removed again when this goes; empty where there is no
// temporary folder.
class WorkFile {
  public:
    WorkFile() {
        std::vector<wchar_t> folder(MAX_PATH + 1);
        const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0 || length >= folder.size()) return;
        folder_.assign(folder.data(), length);
        path_ = folder_ + Utf16(replacement::NewName());
    }
    ~WorkFile() {
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    const std::wstring& Path() const { return path_; }
    const std::wstring& Folder() const { return folder_; }

  private:
    std::wstring folder_;
    std::wstring path_;
};

// The key's value in the ANSI code page, as the narrow call gave it, from the file at `path`.
std::string ReadAt(const std::wstring& path, std::string_view section, std::string_view key,
                   std::string_view fallback, std::size_t buffer_size) {
    std::vector<wchar_t> buffer(buffer_size, L'\0');
    GetPrivateProfileStringW(Utf16(section).c_str(), Utf16(key).c_str(), Utf16(fallback).c_str(),
                             buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
    buffer.back() = L'\0';
    // As the narrow call gave it: at most buffer_size - 1 bytes, here of whole characters.
    std::wstring_view value = buffer.data();
    std::string text = wide::Ansi(value);
    while (text.size() >= buffer_size) {
        value.remove_suffix(1);
        text = wide::Ansi(value);
    }
    return text;
}

std::string Read(const std::wstring& path, std::string_view section, std::string_view key,
                 std::string_view fallback, std::size_t buffer_size) {
    if (buffer_size == 0) return {};
    if (FitsProfileCalls(path)) return ReadAt(path, section, key, fallback, buffer_size);
    const WorkFile copy;
    if (copy.Path().empty() || !CopyFileW(path.c_str(), copy.Path().c_str(), TRUE)) {
        return std::string(profile_text::FirstCharacters(fallback, buffer_size - 1));
    }
    return ReadAt(copy.Path(), section, key, fallback, buffer_size);
}

// A new file `copy` holding what `original` holds, or empty without one; false, with the
// platform's error, when it cannot be made or the name is taken.
bool MakeCopy(const std::wstring* original, const std::wstring& copy) {
    if (original != nullptr) return CopyFileW(original->c_str(), copy.c_str(), TRUE) != FALSE;
    const HANDLE file = CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Why the last call failed: the causes the report names on every platform in the portable
// terms of std::errc, the others as the system's own error.
std::error_code LastError() {
    const DWORD code = GetLastError();
    switch (code) {
        case ERROR_ACCESS_DENIED: return std::make_error_code(std::errc::permission_denied);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_DIRECTORY: return std::make_error_code(std::errc::not_a_directory);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_WRITE_PROTECT: return std::make_error_code(std::errc::read_only_file_system);
        case ERROR_FILENAME_EXCED_RANGE: return std::make_error_code(std::errc::filename_too_long);
        default: return {static_cast<int>(code), std::system_category()};
    }
}

// Why a file with these attributes is not replaced; nothing for a plain file.
std::error_code Refusal(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return FileRefusal::ReadOnlyFile;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileRefusal::Device;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileRefusal::NotRegularFile;
    return {};
}

bool Flush(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file) != FALSE;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return flushed;
}

}  // namespace

std::string PlatformProfile::GetString(std::string_view section, std::string_view key,
                                       std::string_view fallback, std::size_t buffer_size) {
    return Read(FilePath(path_), section, key, fallback, buffer_size);
}

// Read as text and parsed here rather than by GetPrivateProfileIntW, which wraps a number
// beyond 32 bits. An empty text is a missing key or an empty value: both take the fallback.
std::int32_t PlatformProfile::GetInt(std::string_view section, std::string_view key,
                                     std::int32_t fallback) {
    const std::string text = Read(FilePath(path_), section, key, "", kNumberBufferSize);
    if (text.empty()) return fallback;
    return profile_text::ParseInt(text);
}

void PlatformProfile::WriteStrings(std::string_view section, std::initializer_list<Entry> entries) {
    static_cast<void>(Write(section, entries));
}

std::error_code PlatformProfile::Write(std::string_view section,
                                       std::initializer_list<Entry> entries) {
    const std::string directory = path_.substr(0, path_.find_last_of('\\') + 1);
    const std::wstring path = FilePath(path_);
    replacement::RemoveStale(directory.empty() ? "." : directory);

    // Only a plain file, or none at all, is replaced: a folder, a device or a pipe stays, and so
    // does a read-only file, which the platform's own write into it would refuse.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return LastError();
    if (exists) {
        if (const std::error_code refused = Refusal(attributes)) return refused;
    }

    // A key that already holds its value is not written, and a file that holds every value is
    // left as it is, not even rewritten. The fallback differs from the value, so a missing key
    // never looks equal.
    std::vector<Entry> changes;
    for (const Entry& entry : entries) {
        const std::string absent = std::string(entry.value) + '\x01';
        if (Read(path, section, entry.key, absent, absent.size() + 1) != entry.value) {
            changes.push_back(entry);
        }
    }
    if (changes.empty()) return {};
    return Replace(directory, exists, section, changes);
}

// The platform writes the new text into a copy of the file, under a name of our own beside it,
// which then replaces the file in one move. For a path too long for the profile calls, the text
// is written into a copy in the temporary folder, and that copied beside the file.
std::error_code PlatformProfile::Replace(const std::string& directory, bool exists,
                                         std::string_view section,
                                         const std::vector<Entry>& changes) const {
    const std::wstring path = FilePath(path_);
    const auto write_into = [&](const std::wstring& file) {
        bool written = true;
        for (const Entry& entry : changes) {
            written = written &&
                      WritePrivateProfileStringW(Utf16(section).c_str(), Utf16(entry.key).c_str(),
                                                 Utf16(entry.value).c_str(), file.c_str()) != FALSE;
        }
        return written;
    };
    // Every name of ours has the same length: whether the copy beside the file fits the
    // profile calls is known before it is made.
    const bool through_work =
        !FitsProfileCalls(path) || !FitsProfileCalls(FilePath(directory + replacement::NewName()));
    const WorkFile work;
    if (through_work) {
        if (work.Path().empty()) return LastError();
        replacement::RemoveStale(wide::Utf8(work.Folder()));
        if (!MakeCopy(exists ? &path : nullptr, work.Path()) || !write_into(work.Path())) {
            return LastError();
        }
    }
    const std::wstring* const source = through_work ? &work.Path() : exists ? &path : nullptr;
    std::wstring copy;
    std::error_code clash;
    for (int attempt = 0; attempt < 8 && copy.empty(); ++attempt) {
        const std::wstring name = FilePath(directory + replacement::NewName());
        if (MakeCopy(source, name)) {
            copy = name;
        } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            return LastError();  // not a clash of names: no copy can be made here
        } else {
            clash = LastError();
        }
    }
    if (copy.empty()) return clash;
    // On the disk before it replaces the file, so that a power cut leaves the one or the other.
    const bool written = (through_work || write_into(copy)) && Flush(copy);
    if (!written || !MoveFileExW(copy.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::error_code failed = LastError();
        DeleteFileW(copy.c_str());
        return failed;
    }
    return {};
}

}  // namespace vorlane::win32
