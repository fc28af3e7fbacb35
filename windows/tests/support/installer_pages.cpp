// SPDX-License-Identifier: GPL-3.0-or-later
// installer_pages.exe SETUP FOLDER [BUTTON...]: goes through the installer's pages as its user
// does, with the defaults: Next on the welcome page, I Agree on the licence, Next on the folder,
// Install on the components, Finish on the last page; or the buttons captioned BUTTON, in their
// order (Cancel where only Cancel is left, on a page where the install was aborted). A message box
// on the way is printed ("box", then its lines) and answered with Cancel. For each page it prints
// what the page shows, one control a line ("Button: Run Vorlane [checked]", a tree's items as
// "item: Desktop shortcut [unchecked]"), and it copies the pictures the installer unpacked for
// its pages into FOLDER. Then the installer's exit status. The installer's tests read the lines.
#include "windows/win32/win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/wide_text.h"

namespace {

using namespace std::chrono_literals;

// The first visible top-level window of process `pid` for which `wanted` holds.
template <typename Wanted>
HWND FindTopWindow(DWORD pid, Wanted wanted) {
    struct Search {
        DWORD pid;
        Wanted& wanted;
        HWND result = nullptr;
    } search{pid, wanted};
    EnumWindows(
        [](HWND window, LPARAM lparam) -> BOOL {
            auto& each = *reinterpret_cast<Search*>(lparam);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != each.pid || !IsWindowVisible(window) || !each.wanted(window)) return TRUE;
            each.result = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.result;
}

std::wstring TextOf(HWND window) {
    std::wstring text(4096, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), 4096)));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// A tree's items with their check boxes' states, read from the installer's own memory.
std::vector<std::string> TreeItems(HWND tree, HANDLE process) {
    std::vector<std::string> items;
    constexpr SIZE_T kSize = sizeof(TVITEMW) + 512 * sizeof(wchar_t);
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (remote == nullptr) return items;
    for (auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
         item != nullptr; item = reinterpret_cast<HTREEITEM>(SendMessageW(
                              tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        TVITEMW query{};
        query.mask = TVIF_TEXT | TVIF_STATE;
        query.hItem = item;
        query.stateMask = TVIS_STATEIMAGEMASK;
        query.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
        query.cchTextMax = 512;
        wchar_t text[512] = {};
        TVITEMW answer{};
        if (WriteProcessMemory(process, remote, &query, sizeof query, nullptr) &&
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote)) &&
            ReadProcessMemory(process, remote, &answer, sizeof answer, nullptr) &&
            ReadProcessMemory(process, remote + sizeof(TVITEMW), text, sizeof text, nullptr)) {
            // The installer's check box images: 1 unchecked, 2 checked, and from 4 on the same
            // for a choice that cannot be changed.
            const UINT image = (answer.state & TVIS_STATEIMAGEMASK) >> 12;
            text[511] = L'\0';
            items.push_back("item: " + vorlane::wide::Utf8(text) +
                            ((image % 3) == 2 ? " [checked]" : " [unchecked]") +
                            (image > 3 ? " [fixed]" : ""));
        }
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return items;
}

struct Page {
    HANDLE process;
    std::vector<std::string> lines;
};

BOOL CALLBACK Describe(HWND window, LPARAM lparam) {
    auto& page = *reinterpret_cast<Page*>(lparam);
    if (!IsWindowVisible(window)) return TRUE;
    const std::wstring kind = ClassOf(window);
    if (kind == WC_TREEVIEWW) {
        for (std::string& item : TreeItems(window, page.process)) page.lines.push_back(item);
        return TRUE;
    }
    const std::wstring text = TextOf(window);
    if (text.empty()) return TRUE;
    std::string line = vorlane::wide::Utf8(kind) + ": " + vorlane::wide::Utf8(text);
    if (kind == L"Button") {
        const LRESULT style = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
        if (style == BS_AUTOCHECKBOX || style == BS_CHECKBOX)
            line += SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED ? " [checked]"
                                                                           : " [unchecked]";
    }
    page.lines.push_back(line);
    return TRUE;
}

std::vector<std::string> Lines(HWND dialog, HANDLE process) {
    Page page{process, {}};
    EnumChildWindows(dialog, &Describe, reinterpret_cast<LPARAM>(&page));
    return page.lines;
}

// The pictures the installer unpacked for its pages, copied: modern-*.bmp in its folder of
// %TEMP%\ns*.tmp, the newest of them (an installer that was ended may have left its own).
void CopyPictures(const std::wstring& folder) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    WIN32_FIND_DATAW found{};
    const HANDLE unpacked = FindFirstFileW((std::wstring(temp) + L"ns*.tmp").c_str(), &found);
    if (unpacked == INVALID_HANDLE_VALUE) return;
    std::wstring newest;
    ULONGLONG newest_time = 0;
    do {
        const ULONGLONG made = (ULONGLONG{found.ftCreationTime.dwHighDateTime} << 32) |
                               found.ftCreationTime.dwLowDateTime;
        if (made >= newest_time) {
            newest_time = made;
            newest = std::wstring(temp) + found.cFileName + L"\\";
        }
    } while (FindNextFileW(unpacked, &found));
    FindClose(unpacked);
    WIN32_FIND_DATAW picture{};
    const HANDLE pictures = FindFirstFileW((newest + L"modern-*.bmp").c_str(), &picture);
    if (pictures == INVALID_HANDLE_VALUE) return;
    do {
        CopyFileW((newest + picture.cFileName).c_str(),
                  (folder + L"\\" + picture.cFileName).c_str(), FALSE);
    } while (FindNextFileW(pictures, &picture));
    FindClose(pictures);
}

// The button captioned `wanted` that a user would press now: the main one when it is enabled,
// or Cancel when only Cancel is (a page where the install was aborted).
HWND PressableButton(HWND dialog, const std::wstring& wanted) {
    const HWND main = GetDlgItem(dialog, IDOK);
    const HWND cancel = GetDlgItem(dialog, IDCANCEL);
    const bool main_enabled = main != nullptr && IsWindowEnabled(main);
    if (main_enabled && TextOf(main) == wanted) return main;
    if (!main_enabled && cancel != nullptr && IsWindowEnabled(cancel) && TextOf(cancel) == wanted)
        return cancel;
    return nullptr;
}

// Waits until the page offers `wanted`, and for the page to settle; the button to press. A
// message box met meanwhile is printed and answered with Cancel, as a user who gives up does.
HWND WaitForButton(HWND dialog, HANDLE process, DWORD pid, const std::wstring& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const HWND box = FindTopWindow(pid, [dialog](HWND window) {
                return window != dialog && ClassOf(window) == L"#32770";
            })) {
            std::this_thread::sleep_for(100ms);
            std::printf("box\n");
            for (const std::string& line : Lines(box, process)) std::printf("  %s\n", line.c_str());
            std::fflush(stdout);
            SendMessageW(GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
        }
        if (const HWND button = PressableButton(dialog, wanted)) {
            std::this_thread::sleep_for(100ms);
            return button;
        }
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

// What the page shows once it has stopped changing: the main button can take its new caption
// before the new page's controls replace the old page's (a loaded machine shows the install's
// page under the Finish button for a moment).
std::vector<std::string> SettledLines(HWND dialog, HANDLE process) {
    std::vector<std::string> lines = Lines(dialog, process);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        std::vector<std::string> again = Lines(dialog, process);
        if (again == lines) break;
        lines = std::move(again);
    }
    return lines;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) {
        std::fprintf(stderr, "usage: installer_pages SETUP FOLDER [BUTTON...]\n");
        return 2;
    }
    // The pages in their order, each by the caption its main button has there.
    std::vector<std::wstring> buttons(arguments + 3, arguments + count);
    if (buttons.empty()) buttons = {L"&Next >", L"I &Agree", L"&Next >", L"&Install", L"&Finish"};
    std::wstring command = L"\"" + std::wstring(arguments[1]) + L"\"";
    const std::wstring folder = arguments[2];
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        std::fprintf(stderr, "installer_pages: cannot start the installer\n");
        return 1;
    }
    // The installer's window: the one with the main button.
    HWND dialog = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (dialog == nullptr && std::chrono::steady_clock::now() < deadline) {
        dialog = FindTopWindow(started.dwProcessId,
                               [](HWND window) { return GetDlgItem(window, IDOK) != nullptr; });
        std::this_thread::sleep_for(50ms);
    }
    if (dialog == nullptr) {
        std::fprintf(stderr, "installer_pages: no installer window\n");
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    std::printf("title: %s\n", vorlane::wide::Utf8(TextOf(dialog)).c_str());
    for (const std::wstring& caption : buttons) {
        const HWND button = WaitForButton(dialog, started.hProcess, started.dwProcessId, caption);
        if (button == nullptr) {
            std::printf("no page with the button %s\n", vorlane::wide::Utf8(caption).c_str());
            TerminateProcess(started.hProcess, 1);
            return 1;
        }
        CopyPictures(folder);
        std::printf("page\n");
        for (const std::string& line : SettledLines(dialog, started.hProcess))
            std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
        SendMessageW(button, BM_CLICK, 0, 0);
    }
    WaitForSingleObject(started.hProcess, 60000);
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    std::printf("status: %lu\n", status);
    return 0;
}
