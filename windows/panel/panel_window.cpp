// SPDX-License-Identifier: GPL-3.0-or-later
// The window creates the controls in keyboard order, lays them out in pixels at the window's DPI,
// forwards every button click (and an option that another program chooses) to
// VorlaneForm::Click, runs the form's close when the window closes or the session ends, and ends
// the program after an unhandled run-time error. Every button and option has a shortcut key (an
// accelerator table, translated wherever the focus is) and a tooltip, also its accessible
// description; the arrows are named for screen readers by their help row's words.
#include "windows/panel/panel_window.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/wide_text.h"
#include "panel/placement.h"

#include "windows/panel/control_ids.h"
#include "windows/panel/resources.h"

#include <commctrl.h>  // after <windows.h>, which it needs
#include <initguid.h>  // the accessibility GUIDs defined here, not looked for in a library
#include <oleacc.h>

namespace vorlane::win32 {

namespace {

// A fixed frame: the layout is in twips and does not follow the window's size.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = 0;
constexpr int kTwipsPerInch = 1440;

// Posted to the window once it is shown: the tooltips are made and the controls' accessible
// descriptions set then, where the user first meets them, not before the window appears.
constexpr UINT kFinishAfterShowing = WM_APP + 1;

// The notification code of a WM_COMMAND that an accelerator sent.
constexpr WORD kFromAccelerator = 1;

// The controls whose caption does not say what they do (the arrows' "<" and ">"): screen readers
// name them by their help row's words.
constexpr std::array<ControlId, 2> kNamedByTheirHelp = {ControlId::Down, ControlId::Up};

WORD VirtualKey(ShortcutKey key) {
    using enum ShortcutKey;
    const int n = static_cast<int>(key);
    if (key <= Digit9) return static_cast<WORD>('1' + n - static_cast<int>(Digit1));
    if (key >= F5) return static_cast<WORD>(VK_F5 + n - static_cast<int>(F5));
    switch (key) {
        case C: return 'C';
        case S: return 'S';
        case R: return 'R';
        case PageUp: return VK_PRIOR;
        case PageDown: return VK_NEXT;
        default: return 0;
    }
}

bool IsInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

PixelRect ToPixelRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// Whether the control itself is shown (an arrow hides at its band edge), whatever the window.
bool Shown(HWND control) { return (GetWindowLongPtrA(control, GWL_STYLE) & WS_VISIBLE) != 0; }

std::string WindowText(HWND window) {
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool IsOption(ControlId id) { return Spec(id).kind == ControlKind::OptionButton; }

bool SameGroup(ControlId a, ControlId b) {
    return IsOption(a) && IsOption(b) && Spec(a).container == Spec(b).container;
}

// The keyboard order is the order of the window's children. An option group must be one run
// of children, starting with WS_GROUP, for the window system to keep one choice in it, so
// each option stands with the first option of its group; everything else follows the tab
// index.
std::array<ControlId, kControls.size()> CreationOrder() {
    auto order = TabOrder();
    auto key = [](ControlId id) {
        int group = Spec(id).tab_index;
        for (const ControlSpec& other : kControls) {
            if (SameGroup(id, other.id)) group = std::min(group, other.tab_index);
        }
        return std::pair{group, Spec(id).tab_index};
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](ControlId a, ControlId b) { return key(a) < key(b); });
    return order;
}

// The control's rectangle on the window's client area, in twips.
RECT TwipsRect(const ControlSpec& spec) {
    const TwipsPoint place = PlaceOnWindow(spec);
    return {place.left, place.top, place.left + spec.width_twips, place.top + spec.height_twips};
}

HICON LoadProgramIcon(HINSTANCE instance, int metric_x, int metric_y) {
    return static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(VORLANE_ICON), IMAGE_ICON,
                                         GetSystemMetrics(metric_x), GetSystemMetrics(metric_y),
                                         LR_DEFAULTCOLOR));
}

}  // namespace

PanelWindow::PanelWindow(HINSTANCE instance) : instance_(instance) {}

PanelWindow::~PanelWindow() {
    if (font_) DeleteObject(font_);
    if (call_sign_font_) DeleteObject(call_sign_font_);
    if (shortcuts_) DestroyAcceleratorTable(shortcuts_);
    if (com_) CoUninitialize();
}

bool PanelWindow::Create() {
    const std::string class_name(kWindow.name);
    const std::string title(kWindow.title);
    WNDCLASSEXA window_class{};
    window_class.hInstance = instance_;
    window_class.lpszClassName = class_name.c_str();
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.hIcon = LoadProgramIcon(instance_, SM_CXICON, SM_CYICON);
    window_class.hIconSm = LoadProgramIcon(instance_, SM_CXSMICON, SM_CYSMICON);
    return WindowBase::Create(window_class, kWindowExStyle, title.c_str(), kWindowStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);
}

int PanelWindow::Run(int show_command) {
    ShowWindow(Handle(), show_command);
    UpdateWindow(Handle());
    SetFocus(Control(kInitialFocus));
    PostMessageA(Handle(), kFinishAfterShowing, 0, 0);

    MSG message;
    bool after_input = false;
    for (;;) {
        // After a press, the input that came meanwhile (a click's release) goes before the
        // repaint that the press asked for, so that the click is handled first. Windows queues
        // input as it comes and takes it before a repaint anyway; Wine reads the display's
        // events into the queue only when it has nothing else to give, or when asked, as here.
        if (after_input) GetQueueStatus(QS_INPUT);
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) break;
        after_input = IsInput(message.message);
        // The shortcuts first, whichever control has the focus.
        if (shortcuts_ && TranslateAcceleratorA(Handle(), shortcuts_, &message)) continue;
        if (IsDialogMessageA(Handle(), &message)) continue;  // Tab, arrows, space
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT PanelWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == follow_message_) {
        if (const std::int32_t centre_hz = CommandValue(lparam); centre_hz > 0 && form_)
            form_->Follow(centre_hz);
        return 0;
    }
    switch (message) {
        case kFinishAfterShowing: return OnFinishAfterShowing();
        case WM_CREATE: return OnCreate();
        case WM_COMMAND: return OnCommand(LOWORD(wparam), HIWORD(wparam), lparam);
        case WM_ACTIVATE: return OnActivate(LOWORD(wparam), HIWORD(wparam) != 0);
        case WM_DPICHANGED: return OnDpiChanged(HIWORD(wparam), *reinterpret_cast<RECT*>(lparam));
        case WM_CLOSE: return OnClose();
        case WM_QUERYENDSESSION:
            return TRUE;  // the panel never holds up a logout
        // The session ends (logoff, shutdown): the program may be ended once this returns, so
        // shutdown runs now, as at a close. A logoff that was cancelled (FALSE) changes nothing.
        case WM_ENDSESSION: return wparam != FALSE ? OnClose() : 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return WindowBase::HandleMessage(message, wparam, lparam);
    }
}

// The window is still hidden: the controls are made at their places and sizes for its DPI, in
// its font, so that nothing is placed or drawn twice before it is first shown. The tooltips
// wait until it is shown (kFinishAfterShowing).
LRESULT PanelWindow::OnCreate() {
    dpi_ = GetDpiForWindow(Handle());
    MakeFont();
    CreateControls();
    CreateShortcuts();
    SizeWindow();
    return 0;
}

LRESULT PanelWindow::OnFinishAfterShowing() {
    CreateTooltips();
    DescribeControls();
    return 0;
}

LRESULT PanelWindow::OnCommand(WORD window_id, WORD notification, LPARAM control) {
    const auto id = ControlFromWindowId(window_id);
    if (notification == kFromAccelerator && control == 0 && id) {
        PressByShortcut(*id);
        return 0;
    }
    // A hidden arrow takes no click, not even a BM_CLICK from a script.
    if (notification == BN_CLICKED && id && reinterpret_cast<HWND>(control) == Control(*id) &&
        Shown(Control(*id))) {
        if (IsOption(*id)) GiveTabStopToChoice(*id);
        if (form_) form_->Click(*id);
    }
    return 0;
}

// Keeps the focus on its control across a switch to another window and back.
LRESULT PanelWindow::OnActivate(WORD state, bool minimised) {
    if (state == WA_INACTIVE) {
        focus_ = GetFocus();
    } else if (!minimised) {
        SetFocus(focus_ && IsWindowVisible(focus_) ? focus_ : Control(kInitialFocus));
    }
    return 0;
}

LRESULT PanelWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    LayOut();
    SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

LRESULT PanelWindow::OnClose() {
    if (form_) form_->Close();  // Form_Unload keeps the position; the window always closes
    DestroyWindow(Handle());
    return 0;
}

void PanelWindow::CreateControls() {
    std::optional<ControlId> previous;
    HWND after = HWND_TOP;
    for (const ControlId id : CreationOrder()) {
        const ControlSpec& spec = Spec(id);
        const KindStyle kind = StyleOf(spec.kind);
        DWORD style = WS_CHILD | WS_VISIBLE | kind.style;
        if (!(previous && SameGroup(*previous, id))) style |= WS_GROUP;
        const std::string caption(spec.caption);
        const RECT twips = TwipsRect(spec);
        HWND control = CreateWindowExA(
            0, kind.window_class, caption.c_str(), style, Pixels(twips.left), Pixels(twips.top),
            Pixels(spec.width_twips), Pixels(spec.height_twips), Handle(),
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(WindowId(id))), instance_, nullptr);
        // The window system's order of children is the keyboard order. A new child comes last
        // already; it is moved only where it does not.
        if (after == HWND_TOP ? GetWindow(control, GW_HWNDPREV) != nullptr
                              : GetWindow(control, GW_HWNDPREV) != after) {
            SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        if (font_) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        if (IsOption(id)) {
            SetWindowSubclass(control, &OptionMessage, static_cast<UINT_PTR>(id),
                              reinterpret_cast<DWORD_PTR>(this));
        }
        controls_[static_cast<std::size_t>(id)] = control;
        after = control;
        previous = id;
    }
    for (const ControlId id : kInitiallyChosen) SetChosen(id, true);
}

// One accelerator a button or option, and the keypad's digits beside the digits, each sending
// the control's window id.
void PanelWindow::CreateShortcuts() {
    std::vector<ACCEL> keys;
    for (const ControlHelp& help : kControlHelp) {
        const auto command = static_cast<WORD>(WindowId(help.id));
        const WORD key = VirtualKey(help.key);
        keys.push_back({FVIRTKEY, key, command});
        if (help.key <= ShortcutKey::Digit9) {
            keys.push_back({FVIRTKEY, static_cast<WORD>(VK_NUMPAD1 + (key - '1')), command});
        }
    }
    shortcuts_ = CreateAcceleratorTableA(keys.data(), static_cast<int>(keys.size()));
}

void PanelWindow::CreateTooltips() {
    tooltips_ =
        CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr, instance_, nullptr);
    if (tooltips_ == nullptr) return;  // the panel works without them
    // Long tips wrap, at about twice the window's width.
    SendMessageA(tooltips_, TTM_SETMAXTIPWIDTH, 0, Pixels(2 * kWindow.client_width_twips));
    for (const ControlHelp& help : kControlHelp) {
        std::string text = Tooltip(help);
        TTTOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = Handle();
        tool.uId = reinterpret_cast<UINT_PTR>(Control(help.id));
        tool.lpszText = text.data();  // the control keeps a copy
        SendMessageA(tooltips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    if (call_sign_cut_) {
        std::string text = WindowText(Control(ControlId::Label1));
        TTTOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = Handle();
        tool.uId = reinterpret_cast<UINT_PTR>(Control(ControlId::Label1));
        tool.lpszText = text.data();
        SendMessageA(tooltips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// The tooltip's text is each control's accessible description too, for screen readers. Done
// once the window is on the screen, where a screen reader first asks for it: the service comes
// through COM and a library of its own, which the window's first showing need not wait for.
void PanelWindow::DescribeControls() {
    // COM for this thread, the window's, until the window object ends; the panel runs without it.
    if (!com_) com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (!com_) return;
    IAccPropServices* accessibility = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&accessibility)))) {
        return;
    }
    for (const ControlHelp& help : kControlHelp) {
        const std::string text = Tooltip(help);
        const std::wstring description(text.begin(), text.end());  // the texts are ASCII
        accessibility->SetHwndPropStr(Control(help.id), static_cast<DWORD>(OBJID_CLIENT),
                                      CHILDID_SELF, PROPID_ACC_DESCRIPTION, description.c_str());
    }
    for (const ControlId id : kNamedByTheirHelp) {
        const std::string_view what = HelpFor(id)->what;
        const std::wstring name(what.begin(), what.end());
        accessibility->SetHwndPropStr(Control(id), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                      PROPID_ACC_NAME, name.c_str());
    }
    accessibility->Release();
}

// A shortcut clicks its control with the window system's own click, so an option is chosen as
// a mouse click chooses it; the focus then goes back where it was. A hidden arrow is not
// clicked, as no mouse can click it.
void PanelWindow::PressByShortcut(ControlId id) {
    HWND control = Control(id);
    if (!Shown(control)) return;
    HWND focus = GetFocus();
    SendMessageA(control, BM_CLICK, 0, 0);
    if (focus && GetFocus() != focus && IsWindowVisible(focus)) SetFocus(focus);
}

int PanelWindow::Pixels(int twips) const {
    return MulDiv(twips, static_cast<int>(dpi_), kTwipsPerInch);
}

// The system's message font at dpi_, in place of the one before.
void PanelWindow::MakeFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
        HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
        if (font) {
            if (font_) DeleteObject(font_);
            font_ = font;
        }
    }
}

// Label1 in the largest size of font_ at which the call sign's first kCallSignShownWhole
// characters fit it (panel/layout.h); what does not fit then is cut with an ellipsis.
void PanelWindow::FitCallSign() {
    HWND label = Control(ControlId::Label1);
    LOGFONTW base{};
    if (label == nullptr || font_ == nullptr || !GetObjectW(font_, sizeof base, &base)) return;
    const std::string text = WindowText(label);
    RECT room;
    GetClientRect(label, &room);
    auto make = [&base](double scale) {
        LOGFONTW font = base;
        font.lfHeight = static_cast<LONG>(std::lround(base.lfHeight * scale));
        font.lfWidth = static_cast<LONG>(std::lround(base.lfWidth * scale));
        return CreateFontIndirectW(&font);
    };
    HDC dc = GetDC(label);
    auto width_at = [&](double scale, std::size_t characters) {
        HFONT font = make(scale);
        HGDIOBJ before = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32A(dc, text.data(), static_cast<int>(std::min(text.size(), characters)),
                              &size);
        SelectObject(dc, before);
        DeleteObject(font);
        return size.cx;
    };
    const double scale = FontScaleThatFits(
        [&](double s) { return width_at(s, kCallSignShownWhole) <= room.right - room.left; });
    call_sign_cut_ = width_at(scale, text.size()) > room.right - room.left;
    ReleaseDC(label, dc);
    HFONT fitted = scale == 1.0 ? nullptr : make(scale);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(fitted ? fitted : font_), TRUE);
    if (call_sign_font_) DeleteObject(call_sign_font_);
    call_sign_font_ = fitted;
}

void PanelWindow::LayOut() {
    MakeFont();
    for (const ControlSpec& spec : kControls) {
        const RECT twips = TwipsRect(spec);
        HWND control = Control(spec.id);
        MoveWindow(control, Pixels(twips.left), Pixels(twips.top), Pixels(spec.width_twips),
                   Pixels(spec.height_twips), TRUE);
        if (font_) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    }
    FitCallSign();
    SizeWindow();
}

void PanelWindow::SizeWindow() {
    RECT frame = {0, 0, Pixels(kWindow.client_width_twips), Pixels(kWindow.client_height_twips)};
    AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi_);
    SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A position kept from a screen that is no longer there (or a hand-edited one) could open the
// window where nobody can grab it; the rule that moves it back is the one the Linux build uses.
void PanelWindow::KeepTitleBarOnScreen() {
    std::vector<ScreenArea> screens;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoA(monitor, &info)) {
                reinterpret_cast<std::vector<ScreenArea>*>(list)->push_back(
                    {ToPixelRect(info.rcMonitor), ToPixelRect(info.rcWork)});
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&screens));
    RECT window;
    GetWindowRect(Handle(), &window);
    POINT client = {0, 0};
    ClientToScreen(Handle(), &client);
    const PixelPoint place = PlaceOnScreens(ToPixelRect(window), client.y - window.top, screens);
    if (place.x == window.left && place.y == window.top) return;
    SetWindowPos(Handle(), nullptr, place.x, place.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only the chosen option of a group is a tab stop, so Tab lands on the choice and moving the
// focus never chooses another option by itself.
void PanelWindow::GiveTabStopToChoice(ControlId option) {
    for (const ControlSpec& spec : kControls) {
        if (!SameGroup(option, spec.id)) continue;
        HWND control = Control(spec.id);
        const bool chosen = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
        const LONG_PTR style = GetWindowLongPtrA(control, GWL_STYLE);
        SetWindowLongPtrA(control, GWL_STYLE,
                          chosen ? (style | WS_TABSTOP) : (style & ~LONG_PTR{WS_TABSTOP}));
    }
}

// Another program (a script, an assistive tool) that sends an option BM_SETCHECK chooses it
// without a click, and the option itself tells nothing. Such a choice runs the option's handler
// as a click does, once: the group is cleared as a click clears it, the sender is answered, and
// then the handler runs. The window's own BM_SETCHECK messages pass as they are: SetChosen's,
// and those an option sends itself while it handles a click or a key.
LRESULT CALLBACK PanelWindow::OptionMessage(HWND control, UINT message, WPARAM wparam,
                                            LPARAM lparam, UINT_PTR id, DWORD_PTR window) {
    auto* self = reinterpret_cast<PanelWindow*>(window);
    const bool chosen_from_outside = message == BM_SETCHECK && wparam == BST_CHECKED &&
                                     self->own_checks_ == 0 &&
                                     SendMessageA(control, BM_GETCHECK, 0, 0) != BST_CHECKED;
    ++self->own_checks_;
    const LRESULT result = DefSubclassProc(control, message, wparam, lparam);
    if (message == WM_NCDESTROY) RemoveWindowSubclass(control, &OptionMessage, id);
    if (chosen_from_outside) {
        const auto option = static_cast<ControlId>(id);
        self->SetChosen(option, true);
        ReplyMessage(result);
        if (self->form_) self->form_->Click(option);
    }
    --self->own_checks_;
    return result;
}

void PanelWindow::SetVisible(ControlId id, bool visible) {
    ShowWindow(Control(id), visible ? SW_SHOWNA : SW_HIDE);
}

bool PanelWindow::IsVisible(ControlId id) { return Shown(Control(id)); }

// While the window is not active, the control that gets the focus back when it is.
bool PanelWindow::HasFocus(ControlId id) {
    return (GetActiveWindow() == Handle() ? GetFocus() : focus_) == Control(id);
}

void PanelWindow::MoveFocus(ControlId id) {
    if (GetActiveWindow() == Handle()) {
        SetFocus(Control(id));
    } else {
        focus_ = Control(id);
    }
}

bool PanelWindow::IsChosen(ControlId id) {
    return SendMessageA(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BM_SETCHECK sends no notification, so no handler runs; it does not clear the group either.
void PanelWindow::SetChosen(ControlId id, bool chosen) {
    ++own_checks_;
    for (const ControlSpec& spec : kControls) {
        if (spec.id == id || (chosen && SameGroup(id, spec.id))) {
            SendMessageA(Control(spec.id), BM_SETCHECK,
                         spec.id == id && chosen ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    GiveTabStopToChoice(id);
    --own_checks_;
}

void PanelWindow::SetText(ControlId id, std::string_view text) {
    SetWindowTextA(Control(id), std::string(text).c_str());
    if (id == ControlId::Label1) FitCallSign();
}

float PanelWindow::LeftTwips() {
    RECT window;
    GetWindowRect(Handle(), &window);
    return left_.Twips(window.left, static_cast<int>(dpi_));
}

float PanelWindow::TopTwips() {
    RECT window;
    GetWindowRect(Handle(), &window);
    return top_.Twips(window.top, static_cast<int>(dpi_));
}

void PanelWindow::SetLeftTwips(float left) {
    RECT window;
    GetWindowRect(Handle(), &window);
    SetWindowPos(Handle(), nullptr, left_.Set(left, static_cast<int>(dpi_)), window.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PanelWindow::SetTopTwips(float top) {
    RECT window;
    GetWindowRect(Handle(), &window);
    SetWindowPos(Handle(), nullptr, window.left, top_.Set(top, static_cast<int>(dpi_)), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PanelWindow::EndWithRunTimeError(const RunTimeError& error) {
    // The report names the settings file, whose path may hold any character.
    MessageBoxW(nullptr, wide::Utf16(error.Report()).c_str(), wide::Utf16(kWindow.title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
    ExitProcess(1);
}

}  // namespace vorlane::win32
