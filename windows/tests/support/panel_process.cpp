// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/tests/support/panel_process.h"

#include <cstdio>
#include <thread>

#include "core/file_system.h"
#include "core/wide_text.h"
#include "windows/panel/control_ids.h"

#include <commctrl.h>  // after <windows.h>, which it needs

namespace vorlane::win32::test {

namespace {

// The limit for one start and, separately, for one wait for the exit. A start made twice may
// therefore take twice as long.
constexpr auto kStartTimeout = std::chrono::seconds(60);

// This program reads the panel's pixels as they are, at the panel's own DPI, not scaled for a
// program that knows no DPI.
[[maybe_unused]] const bool kDpiAware =
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE;

std::string ClassName(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// process_id goes in; the two windows come out, null where none was found.
struct Search {
    DWORD process_id;
    HWND window = nullptr;
    HWND message_box = nullptr;
};

// Returns TRUE even after a match, so one pass over the top-level windows can find both the
// panel's window and its message box.
BOOL CALLBACK FindProcessWindow(HWND window, LPARAM lparam) {
    auto& search = *reinterpret_cast<Search*>(lparam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.process_id || !IsWindowVisible(window)) return TRUE;
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    // The error box bears the panel's title too: it is told apart by its class.
    if (ClassName(window) == "#32770") {
        search.message_box = window;
    } else if (std::string_view(title) == kWindow.title) {
        search.window = window;
    }
    return TRUE;
}

// Empty texts are added too, so the list has one entry for each child window, in the order Windows
// lists them.
BOOL CALLBACK CollectText(HWND window, LPARAM lparam) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    reinterpret_cast<std::vector<std::string>*>(lparam)->push_back(text);
    return TRUE;
}

}  // namespace

Receiver::Receiver() {
    Create(GetModuleHandleA(nullptr), "VorlaneTestReceiver", "receiver under test");
}

// Pumps first, since messages from another process reach a window only when its thread handles
// messages. The swap leaves the list empty, so each command is taken once.
Commands Receiver::Take() {
    PumpFor(std::chrono::milliseconds(0));
    Commands taken;
    taken.swap(received_);
    return taken;
}

// Unlike Take, leaves the commands in the list.
std::size_t Receiver::Count() {
    PumpFor(std::chrono::milliseconds(0));
    return received_.size();
}

void Receiver::OnCommand(std::int32_t code, std::int32_t value) {
    received_.push_back({code, value});
}

// Handles what is waiting, sleeps the whole time, then handles what came meanwhile. A time of 0
// only empties the queue. Messages are not dispatched during the sleep, so callers that wait for
// something pass short times in a loop.
void PumpFor(std::chrono::milliseconds time) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (time.count() > 0) std::this_thread::sleep_for(time);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

std::filesystem::path BuildDirectory() {
    std::wstring path(32768, L'\0');
    // Cuts the buffer to the length the call returns; the unused nulls would otherwise stay part
    // of the path.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path).parent_path();
}

// Starts a program from this test's folder with its output going to pipes. On success the caller
// owns the read ends and the process handles, which EndProcess closes. On failure the pipes are
// closed again and the read handles are null.
bool StartWithPipes(const std::string& program_name, const std::string& arguments,
                    PROCESS_INFORMATION& process, HANDLE& out_read, HANDLE* err_read) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out_write = nullptr, err_write = nullptr;
    out_read = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return false;
    // CreatePipe made both ends inheritable, but only the write end is meant for the program. With
    // a read end of its own, it would not notice when this side closes the pipe.
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    if (err_read) {
        if (!CreatePipe(err_read, &err_write, &inherit, 0)) {
            CloseHandle(out_read);
            CloseHandle(out_write);
            out_read = nullptr;
            return false;
        }
        SetHandleInformation(*err_read, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out_write;
    // Without err_read both streams share one pipe, in the order they are written.
    startup.hStdError = err_read ? err_write : out_write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    const std::wstring program = (BuildDirectory() / file_system::PathOf(program_name)).wstring();
    // CreateProcessW may write into the command line, so it needs a buffer of its own. Only the
    // program is quoted: arguments of "--count 5" arrive as two.
    std::wstring command_line = L"\"" + program + L"\" " + wide::Utf16(arguments);
    const bool started =
        CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    // The program holds its own copies by now. If these stayed open, the pipes would never reach
    // their end, and a reader could not tell that the program has finished.
    CloseHandle(out_write);
    if (err_write) CloseHandle(err_write);
    if (!started) {
        CloseHandle(out_read);
        out_read = nullptr;
        if (err_read) {
            CloseHandle(*err_read);
            *err_read = nullptr;
        }
    }
    return started;
}

// Gives the program's own status if it has already ended, otherwise ends it with status_if_ended.
// A caller that waits first and passes 98 can so recognise a program that hung. Without a process
// it returns 0.
DWORD EndProcess(PROCESS_INFORMATION& process, UINT status_if_ended) {
    DWORD status = 0;
    if (!process.hProcess) return status;
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, status_if_ended);
        // TerminateProcess returns before the process is gone. Without this wait the status could
        // still read as "still active", and the program's file could still be in use.
        WaitForSingleObject(process.hProcess, 10000);
    }
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Clears the closed handles, so that a second call, such as the destructor's after a failed
    // start, does nothing.
    process = PROCESS_INFORMATION{};
    return status;
}

PanelProcess::PanelProcess(const std::filesystem::path& folder,
                           const std::filesystem::path& working_directory) {
    const std::filesystem::path program = folder / "vorlane.exe";
    // The panel runs from a copy in the test's folder, beside any settings file the test put
    // there. copy_file throws if the program is already there, so each panel needs a folder
    // without one.
    std::filesystem::copy_file(BuildDirectory() / "vorlane.exe", program);
    // Under load a Wine process now and then ends within milliseconds of its start, too early
    // for any of the panel's code to have run (seen once in some thousands of starts). A start
    // that ends before the panel shows anything is said and made once more; a panel that fails
    // twice running fails its test with the report.
    if (!Start(program, working_directory)) {
        std::fprintf(stderr, "%s; starting it once more\n", start_report_.c_str());
        // Closes the handles of the first attempt before Start overwrites process_.
        EndProcess(process_);
        Start(program, working_directory);
    }
    // A visible window may still be setting itself up; this waits until the panel is idle and
    // ready for input, for 10 s at most.
    WaitForInputIdle(process_.hProcess, 10000);
}

// Polls until the panel shows its window or a message box. False means that it was not created or
// ended too early, and the constructor then tries again. After a timeout the result is true, but
// start_report_ is set and both windows are null.
bool PanelProcess::Start(const std::filesystem::path& program,
                         const std::filesystem::path& working_directory) {
    start_report_.clear();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring command_line(1, L'"');
    command_line.append(program.wstring()).push_back(L'"');
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        working_directory.c_str(), &startup, &process_)) {
        start_report_ = "the panel did not start: error " + std::to_string(GetLastError());
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        Search search{process_.dwProcessId};
        EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
        // A message box counts as a start as well: the panel may report an error before it has a
        // window, and window_ is then null.
        if (search.message_box || search.window) {
            message_box_ = search.message_box;
            window_ = search.window;
            return true;
        }
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) {
            DWORD status = 0;
            GetExitCodeProcess(process_.hProcess, &status);
            // "0x", eight digits and the null take 11 of the 16 characters. Hexadecimal makes a
            // crash status such as 0xc0000005 easy to recognise.
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(status));
            start_report_ =
                std::string("the panel ended with status ") + hex + " before it showed a window";
            return false;
        }
        PumpFor(std::chrono::milliseconds(20));
    }
    start_report_ = "the panel showed no window in " + std::to_string(kStartTimeout.count()) + " s";
    return true;  // a panel that hangs is not started again
}

PanelProcess::~PanelProcess() { EndProcess(process_); }

HWND PanelProcess::HiddenWindow() const {
    HWND window = nullptr;
    // Each search goes on after the window found last, since other processes may have windows of
    // the same class; the owner decides.
    while ((window = FindWindowExA(nullptr, window, std::string(kWindow.name).c_str(), nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process_.dwProcessId) return window;
    }
    return nullptr;
}

HWND PanelProcess::Control(ControlId id) const { return GetDlgItem(window_, WindowId(id)); }

// Refuses a control that is not visible, as a user could not click it. The message is sent, not
// posted, so the panel has handled the click when this returns.
bool PanelProcess::Click(ControlId id) {
    if (!Visible(id)) return false;
    SendMessageA(Control(id), BM_CLICK, 0, 0);
    return true;
}

bool PanelProcess::Visible(ControlId id) const { return IsWindowVisible(Control(id)) != FALSE; }

bool PanelProcess::Chosen(ControlId id) const {
    return SendMessageA(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string PanelProcess::Text(HWND window) const {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

HWND PanelProcess::Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // GetFocus knows only the calling thread's windows, so the panel's main thread is asked for
    // its own.
    if (!GetGUIThreadInfo(process_.dwThreadId, &info)) return nullptr;
    return info.hwndFocus;
}

// The panel's tooltip control is asked in the panel's own memory: its messages carry pointers.
std::optional<std::string> PanelProcess::TooltipText(ControlId id) const {
    HWND tooltips = nullptr;
    for (HWND w = FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASSA, nullptr); w != nullptr;
         w = FindWindowExA(nullptr, w, TOOLTIPS_CLASSA, nullptr)) {
        // Other programs have tooltip windows too; the panel's is the one owned by its main
        // window.
        if (GetWindow(w, GW_OWNER) == window_) tooltips = w;
    }
    if (tooltips == nullptr) return std::nullopt;
    constexpr std::size_t kTextSize = 512;
    // Structure and text buffer in one block, so that a single write or read moves both. It is
    // copied byte for byte, so both programs must agree on its layout and pointer size.
    struct Remote {
        TTTOOLINFOA tool;
        char text[kTextSize];
    };
    auto* remote = static_cast<Remote*>(
        VirtualAllocEx(process_.hProcess, nullptr, sizeof(Remote), MEM_COMMIT, PAGE_READWRITE));
    if (remote == nullptr) return std::nullopt;
    Remote local{};
    local.tool.cbSize = sizeof local.tool;
    local.tool.hwnd = window_;
    local.tool.uId = reinterpret_cast<UINT_PTR>(Control(id));
    // An address in the panel's memory: only the panel may follow it, and this program reads the
    // text from its local copy.
    local.tool.lpszText = remote->text;
    std::optional<std::string> text;
    SIZE_T done = 0;
    // The first message finds out whether the control has a tooltip at all. If not, the result
    // stays empty, which differs from a tooltip with empty text.
    if (WriteProcessMemory(process_.hProcess, remote, &local, sizeof local, &done) &&
        SendMessageA(tooltips, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&remote->tool))) {
        // Writes the request again, because the answer to the first message has filled in the
        // structure.
        WriteProcessMemory(process_.hProcess, remote, &local, sizeof local, &done);
        SendMessageA(tooltips, TTM_GETTEXTA, kTextSize, reinterpret_cast<LPARAM>(&remote->tool));
        if (ReadProcessMemory(process_.hProcess, remote, &local, sizeof local, &done)) {
            local.text[kTextSize - 1] = '\0';
            text = local.text;
        }
    }
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    return text;
}

// A message box is answered with OK, and otherwise the window is asked to close. WM_CLOSE is
// posted, so this thread is free to pump messages while the panel shuts down.
std::optional<DWORD> PanelProcess::Close() {
    if (message_box_) {
        SendMessageA(GetDlgItem(message_box_, IDOK), BM_CLICK, 0, 0);
    } else if (window_) {
        PostMessageA(window_, WM_CLOSE, 0, 0);
    }
    return WaitForExit();
}

// Waits in steps of 20 ms with messages handled between them. One long wait would leave this
// thread's windows deaf, and a panel that sends them a message and waits for the answer would be
// stuck. Nothing means no process, or one still running at the deadline.
std::optional<DWORD> PanelProcess::WaitForExit() {
    if (!process_.hProcess) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        PumpFor(std::chrono::milliseconds(20));
    }
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return status;
}

// Includes the children of children, as EnumChildWindows goes down through them.
std::vector<std::string> ChildTexts(HWND window) {
    std::vector<std::string> texts;
    EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

}  // namespace vorlane::win32::test
