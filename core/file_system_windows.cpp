// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "core/file_error.h"
#include "core/file_system.h"
#include "core/wide_text.h"

namespace vorlane::file_system {

namespace {

// Sole owner of a Windows handle, closed once: by Close or else by the destructor. It cannot be
// copied, as a second owner would close it again.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (Valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Both failure values count: CreateFileW reports failure with INVALID_HANDLE_VALUE,
    // OpenProcess with null.
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const { return handle_; }
    // Forgets the handle before closing it, so that the destructor does not close it a second
    // time. Call it only on a valid handle.
    bool Close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != FALSE;
    }

  private:
    HANDLE handle_;
};

// While a file is open for reading, others may still write, rename or delete it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows codes belong to std::system_category, whose mapping to portable conditions
// DescribeFileError relies on. Call it before anything else can change the thread's last error.
std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, std::error_code* error) {
    std::error_code ignored;
    std::error_code& why = error != nullptr ? *error : ignored;
    why.clear();
    const std::wstring wide_path = wide::FilePath(path);
    const DWORD attributes = GetFileAttributesW(wide_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        why = LastError();
        return std::nullopt;
    }
    // Opening a folder this way would fail as access denied; asking first gives the true cause.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        why = std::make_error_code(std::errc::is_a_directory);
        return std::nullopt;
    }
    Handle file(CreateFileW(wide_path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.Valid()) {
        why = LastError();
        return std::nullopt;
    }
    // A pipe or a device such as NUL can be opened by name too, and is turned away here before
    // anything is read.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        why = FileRefusal::NotRegularFile;
        return std::nullopt;
    }
    if (!GetFileSizeEx(file.Get(), &size)) {
        why = LastError();
        return std::nullopt;
    }
    // The spare byte lets the end be found without growing: for a file of 100 bytes the buffer
    // holds 101, the first read can take 100, and the next asks for 1 and gets 0.
    std::string text(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == text.size()) text.resize(text.size() + 4096);
        DWORD got = 0;
        // ReadFile counts in 32 bits, so a request is capped at 1 GiB and the loop fetches the
        // rest.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
        if (!ReadFile(file.Get(), text.data() + done, want, &got, nullptr)) {
            why = LastError();
            return std::nullopt;
        }
        // A successful read of no bytes is the end of the file.
        if (got == 0) break;
        done += got;
    }
    text.resize(done);
    return text;
}

// Judges by the attributes alone and opens nothing.
std::error_code CheckWritable(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide::FilePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return FileRefusal::ReadOnlyFile;
    return {};
}

std::error_code WriteNewFile(const std::string& path, std::string_view text,
                             const std::optional<std::string>&) {
    const std::wstring wide_path = wide::FilePath(path);
    // CREATE_NEW fails when the name is taken, and the return below then leaves that other file
    // alone. Sharing nothing keeps others from opening the file half written.
    Handle file(CreateFileW(wide_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!file.Valid()) return LastError();
    std::error_code error;
    std::size_t done = 0;
    while (!error && done < text.size()) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
        if (!WriteFile(file.Get(), text.data() + done, want, &put, nullptr)) {
            error = LastError();
        } else if (put == 0) {
            // A write that succeeds but takes nothing would otherwise repeat for ever.
            error = std::make_error_code(std::errc::io_error);
        }
        done += put;
    }
    if (!error && !FlushFileBuffers(file.Get())) error = LastError();
    // The first error is the one kept. The close also has to come before the delete below, which
    // an open handle that shares nothing would block.
    if (!file.Close() && !error) error = LastError();
    if (error) DeleteFileW(wide_path.c_str());
    return error;
}

namespace {
// Joins with one separator: "C:\a" and "C:\a\" both give "C:\a\x" for the name "x". An empty
// folder means the current one.
std::string Inside(const std::string& folder, std::string_view name) {
    std::string path = folder.empty() ? std::string(".") : folder;
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    return path + std::string(name);
}

// Joins the two 32-bit halves into one number that can be subtracted.
std::int64_t Ticks(FILETIME time) {  // of 100 ns
    return static_cast<std::int64_t>(
        ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart);
}
}  // namespace

std::vector<FolderEntry> ListFolder(const std::string& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found{};
    // The pattern "*" matches every entry, and the search already delivers the first one, hence
    // the loop that tests at its end.
    const HANDLE listing =
        FindFirstFileExW(wide::FilePath(Inside(folder, "*")).c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return entries;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    do {
        const std::wstring_view name = found.cFileName;
        // In a do loop, continue goes on to the FindNextFileW test, so the listing still advances.
        if (name == L"." || name == L"..") continue;
        // Links carry the reparse point attribute, so they are not reported as regular files.
        constexpr DWORD kNotPlain =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
        // A tick is 100 ns: 10,000,000 ticks make 1,000,000,000 ns, one second. The age is
        // negative when the file's time lies ahead of the clock.
        entries.push_back(
            {wide::Utf8(name), (found.dwFileAttributes & kNotPlain) == 0,
             std::chrono::nanoseconds((Ticks(now) - Ticks(found.ftLastWriteTime)) * 100)});
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    return entries;
}

void RemoveFile(const std::string& folder, std::string_view name) {
    DeleteFileW(wide::FilePath(Inside(folder, name)).c_str());
}

void FlushFolder(const std::string&) {}  // MOVEFILE_WRITE_THROUGH does it for a move

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessIsRunning(std::uint32_t pid) {
    if (pid == 0) return false;
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    // Being denied access proves that the process exists; other failures count as not running.
    if (!process.Valid()) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so its exit code
    // decides. When the code cannot be read, the process counts as running.
    return !GetExitCodeProcess(process.Get(), &code) || code == STILL_ACTIVE;
}

}  // namespace vorlane::file_system
