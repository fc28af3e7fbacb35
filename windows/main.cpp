// vorlane.exe: the panel window, commanding the receiver through window messages.
#include "windows/message_transport.h"
#include "windows/panel_window.h"
#include "windows/win32.h"

#include <commctrl.h>  // after <windows.h>, which it needs

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
    // The themed buttons of the manifest's common controls live in comctl32.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    vorlane::win32::WindowMessageTransport transport;
    vorlane::win32::PanelWindow window(instance, transport);
    if (!window.Create()) return 1;
    return window.Run(show_command);
}
