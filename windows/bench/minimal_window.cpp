// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the panel's start under Wine: a plain Win32 window with the panel's 22
// controls, made from the same layout table with the same classes, styles, places and font,
// and nothing else: no settings file, no commands, no shortcuts, no tooltips. It shows itself
// and runs until it is closed.
#include "panel/layout.h"
#include "windows/panel/control_ids.h"
#include "windows/win32/win32.h"

#include <commctrl.h>  // after <windows.h>, which it needs

namespace {

// Registers a class, creates the top-level window empty and hidden, and reads that window's DPI
// before making anything inside it. Each entry of the layout table then becomes one child, its
// twips turned into pixels by one shared conversion. The frame is sized last, just before the
// window is shown, and the message loop runs until Procedure posts the quit message.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kTwipsPerInch = 1440;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
    using namespace vorlane;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = Procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = "VorlaneMinimal";
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A class background may be a system colour index plus one; the one keeps index 0 from reading
    // as a null brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    if (RegisterClassExA(&window_class) == 0) return 1;
    HWND window =
        CreateWindowExA(0, window_class.lpszClassName, "Vorlane minimal window", kWindowStyle,
                        CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;

    const UINT dpi = GetDpiForWindow(window);
    // An inch is 1440 twips, so 100 twips at 96 DPI are 9600 / 1440 = 6.67, which MulDiv rounds to
    // 7.
    const auto pixels = [dpi](int twips) {
        return MulDiv(twips, static_cast<int>(dpi), kTwipsPerInch);
    };
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    // On failure the font stays null, and the controls keep their default one.
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        font = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    for (const ControlSpec& spec : kControls) {
        const win32::KindStyle kind = win32::StyleOf(spec.kind);
        const TwipsPoint place = PlaceOnWindow(spec);
        const std::string caption(spec.caption);
        // For a child window the menu argument carries its identifier, here the one WindowId
        // gives.
        HWND control = CreateWindowExA(
            0, kind.window_class, caption.c_str(), WS_CHILD | WS_VISIBLE | kind.style,
            pixels(place.left), pixels(place.top), pixels(spec.width_twips),
            pixels(spec.height_twips), window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32::WindowId(spec.id))), instance,
            nullptr);
        if (font) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    RECT frame = {0, 0, pixels(kWindow.client_width_twips), pixels(kWindow.client_height_twips)};
    // Grows the client rectangle to the outer one. Its left and top can turn negative, so the size
    // is taken from differences.
    AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, dpi);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    ShowWindow(window, show_command);
    UpdateWindow(window);
    MSG message;
    // Zero means quit and -1 an error; both end the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // WM_SETFONT leaves ownership with the sender, so the font is freed here, once the controls
    // that used it are gone.
    if (font) DeleteObject(font);
    return static_cast<int>(message.wParam);
}
