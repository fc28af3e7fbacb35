// SPDX-License-Identifier: GPL-3.0-or-later
// close-running.exe FOLDER: run by the installer and the uninstaller, before they replace or
// remove the programs in FOLDER. It asks each running program of that folder to close as its user
// would (WM_CLOSE to its top-level windows: the panel writes its position and ends, the bridge
// and the monitor end their loops), waits for each to end, then checks that every program file of
// the folder can be replaced.
//   status 0  nothing of the folder runs, every program file can be replaced
//   status 1  something cannot be replaced: each program still running, and each program file
//             held open by another, on standard output, one a line
//   status 2  no folder given
// The installer that started it, and whatever stands between (when it runs from that folder
// itself, as an uninstaller may), are left alone, and so are their files.
#include "windows/win32/win32.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/wide_text.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(10);  // for the programs to end

struct Running {
    DWORD pid = 0;
    std::wstring file;
    HANDLE process = nullptr;  // to wait on
};

bool SameText(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The folder part of a full path, without its last backslash.
std::wstring_view FolderOf(std::wstring_view path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? std::wstring_view() : path.substr(0, slash);
}

std::wstring_view NameOf(std::wstring_view path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

std::wstring FullFolder(const wchar_t* folder) {
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(folder, static_cast<DWORD>(full.size()), full.data(), nullptr);
    full.resize(length < full.size() ? length : 0);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full;
}

std::wstring ImageOf(HANDLE process) {
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (!QueryFullProcessImageNameW(process, 0, image.data(), &length)) return {};
    image.resize(length);
    return image;
}

// This program and those that started it, the installer among them (with a helper of the
// system's between, as Wine puts one).
std::vector<DWORD> Ancestry(const std::vector<PROCESSENTRY32W>& entries) {
    std::vector<DWORD> line{GetCurrentProcessId()};
    for (bool found = true; found;) {
        found = false;
        for (const auto& each : entries) {
            if (each.th32ProcessID == line.back() &&
                std::find(line.begin(), line.end(), each.th32ParentProcessID) == line.end()) {
                line.push_back(each.th32ParentProcessID);
                found = true;
                break;
            }
        }
    }
    return line;
}

// The programs of `folder` that run now, but for this one and those that started it, whose
// files are added to `own`.
std::vector<Running> FindRunning(const std::wstring& folder, std::vector<std::wstring>& own) {
    std::vector<Running> running;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return running;
    std::vector<PROCESSENTRY32W> entries;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        entries.push_back(entry);
    CloseHandle(snapshot);
    const std::vector<DWORD> ancestry = Ancestry(entries);
    for (const auto& each : entries) {
        const bool ours =
            std::find(ancestry.begin(), ancestry.end(), each.th32ProcessID) != ancestry.end();
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, each.th32ProcessID);
        if (process == nullptr) continue;
        std::wstring image = ImageOf(process);
        if (ours) {
            own.push_back(std::move(image));
        } else if (!image.empty() && SameText(FolderOf(image), folder)) {
            running.push_back({each.th32ProcessID, std::move(image), process});
            continue;
        }
        CloseHandle(process);
    }
    return running;
}

BOOL CALLBACK AskToClose(HWND window, LPARAM lparam) {
    const auto& running = *reinterpret_cast<const std::vector<Running>*>(lparam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The program's own windows, not those it owns (tooltips, dialogs): as the taskbar's Close.
    const bool ours = std::any_of(running.begin(), running.end(),
                                  [pid](const Running& program) { return program.pid == pid; });
    if (ours && GetWindow(window, GW_OWNER) == nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

void Say(const std::wstring& line) { std::printf("%s\n", vorlane::wide::Ansi(line).c_str()); }

// The program files of `folder` that another program holds open, so that they cannot be
// replaced or removed; those in `skip` are left out.
std::vector<std::wstring> HeldOpen(const std::wstring& folder,
                                   const std::vector<std::wstring>& skip) {
    std::vector<std::wstring> held;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*.exe").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return held;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const std::wstring path = folder + L"\\" + found.cFileName;
        if (std::any_of(skip.begin(), skip.end(),
                        [&path](const std::wstring& own) { return SameText(path, own); }))
            continue;
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        } else if (const DWORD error = GetLastError();
                   error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            held.push_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return held;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        std::fprintf(stderr, "usage: close-running FOLDER\n");
        return 2;
    }
    const std::wstring folder = FullFolder(arguments[1]);
    LocalFree(arguments);

    std::vector<std::wstring> own;  // the files of this program and of those that started it
    std::vector<Running> running = FindRunning(folder, own);
    if (!running.empty()) EnumWindows(&AskToClose, reinterpret_cast<LPARAM>(&running));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    bool failed = false;
    for (const Running& program : running) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (WaitForSingleObject(program.process, static_cast<DWORD>(std::max<long long>(
                                                     left.count(), 0))) != WAIT_OBJECT_0) {
            Say(std::wstring(NameOf(program.file)) + L" is still running (process " +
                std::to_wstring(program.pid) + L") and did not close when asked");
            failed = true;
        }
        CloseHandle(program.process);
    }
    if (!failed) {
        for (const std::wstring& name : HeldOpen(folder, own)) {
            Say(name + L" is held open by another program");
            failed = true;
        }
    }
    return failed ? 1 : 0;
}
