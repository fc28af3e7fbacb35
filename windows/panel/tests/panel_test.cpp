// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane.exe from the outside, under the real window system: started from a folder of its
// own with a prepared Vorlane.ini, clicked like a user, and heard like a receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/commands.h"
#include "core/file_system.h"
#include "core/profile_text.h"
#include "windows/panel/control_ids.h"
#include "windows/panel/resources.h"
#include "windows/tests/support/panel_process.h"

#include <knownfolders.h>  // after <windows.h>, which they need
#include <oleacc.h>
#include <shlobj.h>

namespace vorlane::win32::test {
namespace {

using vorlane::test::Gain;
using vorlane::test::TempDir;
using vorlane::test::TuneSet;
using enum ControlId;

Receiver& TheReceiver() {
    static Receiver receiver;
    return receiver;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : file_system::ListFolder(file_system::Utf8Of(folder))) {
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A panel started in a fresh folder, with `ini` as its Vorlane.ini (none: no file), and what
// it broadcast while starting.
struct Started {
    // The panel in `subfolder` of the fresh folder, when given.
    explicit Started(std::optional<std::string> ini = std::nullopt,
                     const std::filesystem::path& subfolder = {})
        : ini_text(std::move(ini)), place(folder.Path() / subfolder) {
        TheReceiver().Take();  // nothing left over from an earlier panel
        std::filesystem::create_directories(place);
        if (ini_text) {
            std::ofstream(place / "Vorlane.ini", std::ios::binary) << *ini_text;
        }
        // A settings file in the current directory that must not be read.
        elsewhere.Write("Vorlane.ini", "[User]\r\nCallSign=WRONG\r\n");
        panel.emplace(place, elsewhere.Path());
        start_up = TheReceiver().Take();
    }
    std::optional<std::string> Ini() const { return ReadFile(place / "Vorlane.ini"); }
    // One key of Vorlane.ini as the file's text holds it; "" when it is missing.
    std::string IniText(const char* section, const char* key) const {
        const std::optional<std::string> text = Ini();
        return text ? profile_text::Find(*text, section, key).value_or("") : "";
    }
    // One key of Vorlane.ini as the system's profile functions read it; "" when it is missing.
    std::string IniValue(const char* section, const char* key) const {
        char value[64] = {};
        GetPrivateProfileStringA(section, key, "", value, sizeof value,
                                 folder.File("Vorlane.ini").string().c_str());
        return value;
    }

    std::optional<std::string> ini_text;
    TempDir folder;
    std::filesystem::path place;
    TempDir elsewhere;
    std::optional<PanelProcess> panel;
    Commands start_up;
};

int Dpi(HWND window) { return static_cast<int>(GetDpiForWindow(window)); }
int Pixels(int twips, int dpi) { return MulDiv(twips, dpi, 1440); }

POINT TopLeft(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    return {rect.left, rect.top};
}

// Moves the window as a user drags it, to a place given in twips.
void MoveTo(HWND window, int left, int top) {
    const int dpi = Dpi(window);
    SetWindowPos(window, nullptr, Pixels(left, dpi), Pixels(top, dpi), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST(PanelWindow, StartsWithoutSettingsAt20MetresAndWritesOnlyThePosition) {
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    EXPECT_EQ(started.start_up, TuneSet(14225000, 150000, 3) + Gain(1));

    char class_name[32] = {};
    GetClassNameA(panel.Window(), class_name, sizeof class_name);
    EXPECT_STREQ(class_name, "Vorlane");
    EXPECT_EQ(panel.Text(panel.Window()), "Vorlanes");
    EXPECT_EQ(panel.Text(Label1), "QZ9X");
    EXPECT_EQ(panel.Text(Version), "V1.2");
    EXPECT_TRUE(panel.Visible(Up));
    EXPECT_TRUE(panel.Visible(Down));
    for (const ControlSpec& spec : kControls) {
        if (spec.kind != ControlKind::OptionButton) continue;
        const bool initially = spec.id == ModeSSB || spec.id == RFGainPlus0;
        EXPECT_EQ(panel.Chosen(spec.id), initially) << spec.name;
    }
    EXPECT_EQ(panel.Focus(), panel.Control(Meter20));

    const int dpi = Dpi(panel.Window());
    const POINT at = TopLeft(panel.Window());
    EXPECT_EQ(at.x, Pixels(1065, dpi));
    EXPECT_EQ(at.y, Pixels(2430, dpi));

    EXPECT_EQ(panel.Close(), 0u);
    EXPECT_EQ(TheReceiver().Take(), Commands{});
    EXPECT_EQ(started.Ini(), "[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n");
    EXPECT_EQ(FileNames(started.folder.Path()),
              (std::vector<std::string>{"Vorlane.ini", "vorlane.exe"}));
}

TEST(PanelWindow, LaysOutEveryControlFromTheTableInTwips) {
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    const int dpi = Dpi(panel.Window());

    RECT client;
    GetClientRect(panel.Window(), &client);
    EXPECT_EQ(client.right, Pixels(kWindow.client_width_twips, dpi));
    EXPECT_EQ(client.bottom, Pixels(kWindow.client_height_twips, dpi));
    EXPECT_EQ(GetWindowLongPtrA(panel.Window(), GWL_STYLE) & WS_THICKFRAME, 0) << "fixed size";

    for (const ControlSpec& spec : kControls) {
        SCOPED_TRACE(spec.name);
        HWND control = panel.Control(spec.id);
        ASSERT_NE(control, nullptr);
        if (spec.id != Label1) {
            EXPECT_EQ(panel.Text(control), spec.caption);
        }
        int left = spec.left_twips;
        int top = spec.top_twips;
        if (spec.container) {
            left += Spec(*spec.container).left_twips;
            top += Spec(*spec.container).top_twips;
        }
        RECT rect;
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, panel.Window(), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, Pixels(left, dpi));
        EXPECT_EQ(rect.top, Pixels(top, dpi));
        EXPECT_EQ(rect.right - rect.left, Pixels(spec.width_twips, dpi));
        EXPECT_EQ(rect.bottom - rect.top, Pixels(spec.height_twips, dpi));
    }
}

TEST(PanelWindow, TabVisitsTheButtonsAndEachGroupsChoiceInTabIndexOrder) {
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    const std::vector<ControlId> expected = {
        Meter20,     Meter40, Meter30, Meter17, ModeSSB, Meter15, Meter12,
        RFGainPlus0, Meter80, Meter60, Down,    Up,      Meter10,
    };
    std::vector<ControlId> visited;
    HWND at = panel.Control(Meter20);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        visited.push_back(*ControlFromWindowId(GetDlgCtrlID(at)));
        at = GetNextDlgTabItem(panel.Window(), at, FALSE);
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(at, panel.Control(Meter20)) << "Tab wraps round to 20M";
}

TEST(PanelWindow, ReadsItsSettingsBesideTheProgramAndLeavesAnUnchangedFileAlone) {
    const std::string ini =
        "[Other]\nkeep=this\n\n"
        "[User]\nCallSign=AB1CDEFGHIJK\nFreqSpan=500\nFreqScroll=10\n"
        "[LastData]\nFormLeft=1500\nFormTop=900\n";
    Started started(ini);
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    EXPECT_EQ(started.start_up, TuneSet(14225000, 500000, 3) + Gain(1));
    EXPECT_EQ(panel.Text(Label1), "AB1CDEFGH") << "the first 9 characters";
    EXPECT_TRUE(panel.Visible(Up)) << "start-up leaves the arrows as laid out";
    EXPECT_TRUE(panel.Visible(Down));
    const int dpi = Dpi(panel.Window());
    const POINT at = TopLeft(panel.Window());
    EXPECT_EQ(at.x, Pixels(1500, dpi));
    EXPECT_EQ(at.y, Pixels(900, dpi));

    EXPECT_EQ(panel.Close(), 0u);
    EXPECT_EQ(started.Ini(), ini) << "the same position: not a byte rewritten";
}

TEST(PanelWindow, WritesWhereTheWindowWasMovedKeepingTheUsersSettings) {
    Started started("[User]\r\nCallSign=DL1ABC\r\nFreqSpan=100\r\n");
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    MoveTo(panel.Window(), 3000, 1350);
    EXPECT_EQ(panel.Close(), 0u);
    EXPECT_EQ(started.IniValue("LastData", "FormLeft"), "3000");
    EXPECT_EQ(started.IniValue("LastData", "FormTop"), "1350");
    EXPECT_EQ(started.IniValue("User", "CallSign"), "DL1ABC");
    EXPECT_EQ(started.IniValue("User", "FreqSpan"), "100");
    EXPECT_EQ(FileNames(started.folder.Path()),
              (std::vector<std::string>{"Vorlane.ini", "vorlane.exe"}));
}

// A copy unpacked in a folder named in any script, or deep enough that the new file written
// beside Vorlane.ini has a path beyond MAX_PATH, reads the Vorlane.ini beside it and writes its
// position there. (A program deeper still is not started by CreateProcessW under Wine:
// settings_file_test.py starts one from the command line.)
TEST(PanelWindow, ReadsAndWritesItsSettingsInAFolderOfAnyNameAndDepth) {
    const std::filesystem::path folders[] = {
        u8"Desktop/無線",
        u8"Desktop/Радио",
        u8"Desktop/Ραδιόφωνο",
        std::filesystem::path(u8"Desktop/Ραδιόφωνο, a folder of settings with a long name") /
            u8"無線 and a second folder of a long name, so that the path of the settings" /
            u8"Радио file nears the limit of 260 characters of the older calls",
    };
    for (const std::filesystem::path& subfolder : folders) {
        const std::u8string name = subfolder.u8string();
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        Started started("[User]\r\nCallSign=JA1XYZ\r\nFreqSpan=146\r\n", subfolder);
        PanelProcess& panel = *started.panel;
        ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
        EXPECT_EQ(started.start_up, TuneSet(14225000, 146000, 3) + Gain(1));
        EXPECT_EQ(panel.Text(Label1), "JA1XYZ");
        MoveTo(panel.Window(), 3000, 1350);
        EXPECT_EQ(panel.Close(), 0u);
        EXPECT_EQ(started.IniText("LastData", "FormLeft"), "3000");
        EXPECT_EQ(started.IniText("LastData", "FormTop"), "1350");
        EXPECT_EQ(started.IniText("User", "FreqSpan"), "146");
        EXPECT_EQ(FileNames(started.place),
                  (std::vector<std::string>{"Vorlane.ini", "vorlane.exe"}));
    }
}

// The shell's known folder `id`; empty where there is none.
std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::filesystem::path found;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) found = path;
    CoTaskMemFree(path);
    return found;
}

// An installed panel keeps Vorlane.ini in the user's application data, a path that holds the
// user's name. Run in a Wine prefix made for a user named beyond the ANSI code page (山田);
// skipped for any other user.
TEST(UserFolder, TheInstalledPanelReadsAndWritesItsFileInTheUsersApplicationData) {
    const std::filesystem::path app_data = KnownFolder(FOLDERID_RoamingAppData);
    const std::wstring wide = app_data.wstring();
    BOOL beyond = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        nullptr, 0, nullptr, &beyond);
    if (!beyond) GTEST_SKIP() << "the user's folder is in the ANSI code page: " << app_data;

    const std::filesystem::path settings = app_data / "Vorlane" / "Vorlane.ini";
    std::filesystem::remove_all(settings.parent_path());
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings, std::ios::binary) << "[User]\r\nCallSign=JA1XYZ\r\nFreqSpan=146\r\n";
    const std::filesystem::path installed =
        KnownFolder(FOLDERID_ProgramFiles) /
        ("Vorlane test " + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(installed);
    vorlane::test::TempDir elsewhere;
    TheReceiver().Take();
    {
        PanelProcess panel(installed, elsewhere.Path());
        ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
        EXPECT_EQ(TheReceiver().Take(), TuneSet(14225000, 146000, 3) + Gain(1));
        EXPECT_EQ(panel.Text(Label1), "JA1XYZ");
        MoveTo(panel.Window(), 3000, 1350);
        EXPECT_EQ(panel.Close(), 0u);
    }
    const std::string text = ReadFile(settings).value_or("");
    EXPECT_EQ(profile_text::Find(text, "LastData", "FormLeft"), "3000") << text;
    EXPECT_EQ(profile_text::Find(text, "LastData", "FormTop"), "1350") << text;
    EXPECT_EQ(FileNames(installed), std::vector<std::string>{"vorlane.exe"});
    std::filesystem::remove_all(installed);
}

TEST(PanelWindow, MovesAPositionOffEveryScreenWhollyOntoTheNearestScreen) {
    Started started("[LastData]\r\nFormLeft=-200000\r\nFormTop=400000\r\n");
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    RECT window;
    GetWindowRect(panel.Window(), &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromRect(&window, MONITOR_DEFAULTTONULL), &monitor));
    EXPECT_EQ(window.left, monitor.rcWork.left) << "nearest to the far left";
    EXPECT_EQ(window.bottom, monitor.rcWork.bottom) << "nearest to the far bottom";
    EXPECT_EQ(started.start_up, TuneSet(14225000, 150000, 3) + Gain(1));
}

TEST(PanelWindow, KeepsAPositionPartlyOffTheScreenWhileTheTitleBarCanBeGrabbed) {
    Started started("[LastData]\r\nFormLeft=-900\r\nFormTop=600\r\n");
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    const int dpi = Dpi(panel.Window());
    const POINT at = TopLeft(panel.Window());
    EXPECT_EQ(at.x, Pixels(-900, dpi));
    EXPECT_EQ(at.y, Pixels(600, dpi));
    EXPECT_EQ(panel.Close(), 0u);
    EXPECT_EQ(started.Ini(), "[LastData]\r\nFormLeft=-900\r\nFormTop=600\r\n");
}

// One case: clicks from a fresh start, then what the last click sent and what the panel shows.
struct ClickCase {
    const char* name;
    std::vector<ControlId> clicks;
    Commands sent_by_last_click;
    bool up_visible;
    bool down_visible;
    ControlId mode;
    ControlId gain;
};

void PrintTo(const ClickCase& c, std::ostream* out) { *out << c.name; }

class Clicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(Clicks, SendExactlyTheirCommandsAndShowTheirChoices) {
    const ClickCase& c = GetParam();
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    for (ControlId id : c.clicks) {
        TheReceiver().Take();
        ASSERT_TRUE(panel.Click(id)) << Spec(id).name << " is hidden";
    }
    EXPECT_EQ(TheReceiver().Take(), c.sent_by_last_click);
    EXPECT_EQ(panel.Visible(Up), c.up_visible);
    EXPECT_EQ(panel.Visible(Down), c.down_visible);
    for (ControlId option : {ModeCW, ModeSSB, ModeRTTY}) {
        EXPECT_EQ(panel.Chosen(option), option == c.mode) << Spec(option).name;
    }
    for (ControlId option : {RFGainPlus10, RFGainPlus0, RFGainMin10, RFGainMin20}) {
        EXPECT_EQ(panel.Chosen(option), option == c.gain) << Spec(option).name;
    }
    EXPECT_EQ(panel.Close(), 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PanelWindow, Clicks, ::testing::Values(
    //        name                           clicks                  sent by the last click                   >      <      mode      gain
    ClickCase{"band 40 m with SSB",          {Meter40},              Gain(1) + TuneSet(7200000, 150000, 4),   true,  true,  ModeSSB,  RFGainPlus0},
    ClickCase{"band 20 m sends +10 dB",      {Meter20},              Gain(0) + TuneSet(14225000, 150000, 3),  true,  true,  ModeSSB,  RFGainPlus0},
    ClickCase{"mode CW on 20 m",             {ModeCW},               TuneSet(14075000, 150000, 5),            true,  true,  ModeCW,   RFGainPlus0},
    ClickCase{"mode RTTY on 20 m",           {ModeRTTY},             TuneSet(14090000, 20000, 5),             true,  true,  ModeRTTY, RFGainPlus0},
    ClickCase{"gain -20 dB",                 {RFGainMin20},          Gain(3),                                 true,  true,  ModeSSB,  RFGainMin20},
    ClickCase{"gain stays after a band",     {RFGainMin20, Meter40}, Gain(1) + TuneSet(7200000, 150000, 4),   true,  true,  ModeSSB,  RFGainMin20},
    ClickCase{"up to the band edge hides >", {Up},                   TuneSet(14275000, 150000, 3),            false, true,  ModeSSB,  RFGainPlus0},
    ClickCase{"down",                        {Down},                 TuneSet(14175000, 150000, 3),            true,  true,  ModeSSB,  RFGainPlus0},
    ClickCase{"arrows send code 3 with CW",  {ModeCW, Down},         TuneSet(14175000, 150000, 3),            true,  true,  ModeCW,   RFGainPlus0},
    ClickCase{"30 m makes CW the choice",    {Meter30},              Gain(1) + TuneSet(10100000, 150000, 5),  false, false, ModeCW,   RFGainPlus0},
    ClickCase{"60 m ignores RTTY",           {ModeRTTY, Meter60},    Gain(1) + TuneSet(5370000, 100000, 3),   false, false, ModeRTTY, RFGainPlus0},
    ClickCase{"CW on 60 m sends nothing",    {Meter60, ModeCW},      {},                                      false, false, ModeCW,   RFGainPlus0}),
    [](const ::testing::TestParamInfo<ClickCase>& test) {
        std::string name = test.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });
// clang-format on

TEST(PanelWindow, AHiddenArrowCannotBeClicked) {
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    ASSERT_TRUE(panel.Click(Meter30));
    TheReceiver().Take();
    EXPECT_FALSE(panel.Click(Up));
    EXPECT_FALSE(panel.Click(Down));
    // A script's BM_CLICK straight to a hidden arrow runs nothing either.
    SendMessageA(panel.Control(Up), BM_CLICK, 0, 0);
    SendMessageA(panel.Control(Down), BM_CLICK, 0, 0);
    EXPECT_EQ(TheReceiver().Take(), Commands{});
    EXPECT_TRUE(panel.Click(Meter20));
    EXPECT_EQ(TheReceiver().Take(), Gain(0) + TuneSet(14075000, 150000, 5))
        << "CW, chosen by 30 m, stays chosen";
    EXPECT_TRUE(panel.Visible(Up));
    EXPECT_FALSE(panel.Visible(Down)) << "the CW window touches the band's lower edge";
}

// The bridge's message when it follows the rig: the centre and the band follow, nothing is sent,
// and the next arrow steps from there.
TEST(PanelWindow, FollowsTheReceiverTunedFromElsewhere) {
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    // Sent, not posted, so that it has been handled when the call returns.
    SendMessageA(panel.Window(), FollowMessageId(), 0, 7074000);
    EXPECT_TRUE(panel.Visible(Up));
    EXPECT_FALSE(panel.Visible(Down)) << "40 m's lower edge lies inside the window";
    SendMessageA(panel.Window(), FollowMessageId(), 0, 145000000);
    EXPECT_FALSE(panel.Visible(Up)) << "outside every band";
    EXPECT_FALSE(panel.Visible(Down));
    EXPECT_EQ(TheReceiver().Take(), Commands{});
    PostFollow(7074000);  // as the bridge broadcasts it
    for (int wait = 0; wait < 500 && !panel.Visible(Up); ++wait)
        PumpFor(std::chrono::milliseconds(10));
    ASSERT_TRUE(panel.Click(Up));
    EXPECT_EQ(TheReceiver().Take(), TuneSet(7124000, 150000, 3));
}

TEST(PanelProgram, CarriesItsIconInEverySizeAt32BitsAndItsVersion) {
    const std::string program = (BuildDirectory() / "vorlane.exe").string();
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(VORLANE_ICON), MAKEINTRESOURCEA(14));
    ASSERT_NE(group, nullptr) << "RT_GROUP_ICON";
    auto* directory = static_cast<BYTE*>(LockResource(LoadResource(module, group)));
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256}) {
        const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
        HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));
        ASSERT_NE(image, nullptr) << size;
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, image)));
        if (size == 256) {  // kept as a PNG, as Windows keeps its large icons
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 4), "\x89PNG");
            continue;
        }
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(data);
        EXPECT_EQ(header->biWidth, size);
        EXPECT_EQ(header->biBitCount, 32) << size << ": colours and alpha";
    }
    FreeLibrary(module);

    DWORD ignored = 0;
    std::vector<char> version(GetFileVersionInfoSizeA(program.c_str(), &ignored));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, static_cast<DWORD>(version.size()),
                                    version.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(version.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 2u) << "1.2";
}

// The icon as the panel loads it for its window class (LoadImage at the system's icon sizes):
// at each size of 100 % to 200 % and the largest, the image drawn for it, with the soft edges
// only an alpha channel gives. (Wine tells no other process a window's class icons.)
TEST(PanelProgram, ItsIconLoadsAtEachSystemSizeWithAlpha) {
    const std::string program = (BuildDirectory() / "vorlane.exe").string();
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HDC screen = GetDC(nullptr);
    for (const UINT dpi : {96u, 120u, 144u, 192u}) {
        for (const int metric : {SM_CXICON, SM_CXSMICON}) {
            const int size = GetSystemMetricsForDpi(metric, dpi);
            auto* icon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(VORLANE_ICON),
                                                       IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
            ASSERT_NE(icon, nullptr) << size;
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP bitmap{};
            GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
            EXPECT_EQ(bitmap.bmWidth, size);
            BITMAPINFO format{};
            format.bmiHeader = {
                sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size * size));
            GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(size), pixels.data(), &format,
                      DIB_RGB_COLORS);
            EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(),
                                    [](std::uint32_t pixel) {
                                        const std::uint32_t alpha = pixel >> 24;
                                        return alpha > 0 && alpha < 255;
                                    }))
                << size << ": no pixel half transparent";
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }
    ReleaseDC(nullptr, screen);
    FreeLibrary(module);
}

// A key pressed on the control that has the focus, as the keyboard would deliver it; waits
// until the focus has moved or a command has arrived (or 5 s have passed).
void Press(const PanelProcess& panel, WPARAM key) {
    HWND focus = panel.Focus();
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_KEYUP, key, 1 | (3u << 30));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (panel.Focus() == focus && TheReceiver().Count() == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        PumpFor(std::chrono::milliseconds(20));
    }
    PumpFor(std::chrono::milliseconds(100));  // the rest of a command set
}

TEST(PanelWindow, TabReachesAGroupAtItsChoiceAndArrowsChooseWithinIt) {
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    for (ControlId next : {Meter40, Meter30, Meter17, ModeSSB}) {
        Press(panel, VK_TAB);
        EXPECT_EQ(panel.Focus(), panel.Control(next)) << Spec(next).name;
    }
    EXPECT_EQ(TheReceiver().Take(), Commands{}) << "moving the focus chooses nothing";
    Press(panel, VK_DOWN);
    EXPECT_EQ(panel.Focus(), panel.Control(ModeRTTY));
    EXPECT_TRUE(panel.Chosen(ModeRTTY));
    EXPECT_FALSE(panel.Chosen(ModeSSB));
    EXPECT_EQ(TheReceiver().Take(), TuneSet(14090000, 20000, 5));
}

// The session's end as the system announces it: asked, then told whether it ends.
LRESULT EndSession(HWND window, bool ending) {
    DWORD_PTR may_end = 0;
    SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000,
                        &may_end);
    SendMessageTimeoutA(window, WM_ENDSESSION, ending ? TRUE : FALSE, ENDSESSION_LOGOFF,
                        SMTO_NORMAL, 10000, nullptr);
    return static_cast<LRESULT>(may_end);
}

TEST(PanelWindow, TheSessionsEndKeepsThePositionAsClosingDoes) {
    Started started("[User]\r\nCallSign=DL1ABC\r\n");
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    MoveTo(panel.Window(), 3000, 1350);
    EXPECT_EQ(EndSession(panel.Window(), true), TRUE) << "the panel never refuses";
    EXPECT_EQ(panel.WaitForExit(), 0u);
    EXPECT_EQ(started.IniValue("LastData", "FormLeft"), "3000");
    EXPECT_EQ(started.IniValue("LastData", "FormTop"), "1350");
    EXPECT_EQ(started.IniValue("User", "CallSign"), "DL1ABC");
    EXPECT_EQ(TheReceiver().Take(), Commands{});
}

TEST(PanelWindow, ACancelledLogoffLeavesThePanelRunning) {
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    EXPECT_EQ(EndSession(panel.Window(), false), TRUE);
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(IsWindowVisible(panel.Window()));
    EXPECT_EQ(started.Ini(), std::nullopt) << "nothing written yet";
    ASSERT_TRUE(panel.Click(Meter40));
    EXPECT_EQ(TheReceiver().Take(), Gain(1) + TuneSet(7200000, 150000, 4)) << "clicks still work";
    EXPECT_EQ(panel.Close(), 0u);
    EXPECT_EQ(started.Ini(), "[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n");
}

TEST(PanelWindow, TheSessionsEndDuringAnOverflowReportRunsNoShutdown) {
    const std::string ini = "[User]\r\nFreqSpan=2147484\r\n";
    Started started(ini);
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.ErrorBox(), nullptr);
    ASSERT_NE(panel.HiddenWindow(), nullptr);
    EndSession(panel.HiddenWindow(), true);
    const std::optional<DWORD> status = panel.Close();  // dismisses the report if still up
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0u);
    EXPECT_EQ(started.Ini(), ini) << "shutdown never ran";
}

// The commands received: waits for `expected` of them (at most 5 s), then a little longer for
// any beyond them.
Commands SentWithin(std::size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (TheReceiver().Count() < expected && std::chrono::steady_clock::now() < deadline) {
        PumpFor(std::chrono::milliseconds(10));
    }
    PumpFor(std::chrono::milliseconds(150));
    return TheReceiver().Take();
}

// A key posted to the control that has the focus, as the keyboard delivers it, and the
// commands it sent.
Commands AfterKey(const PanelProcess& panel, WPARAM key, std::size_t expected) {
    HWND focus = panel.Focus();
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_KEYUP, key, 1 | (3u << 30));
    return SentWithin(expected);
}

struct KeyCase {
    const char* name;
    WPARAM key;
    Commands sent;
    std::optional<ControlId> chosen;
};

// One after another from a fresh start (20 m, SSB, "+0 dB"), each key sent to whichever
// control has the focus: first the band button that holds it at the start, then an option.
// clang-format off
const KeyCase kKeyCases[] = {
    //  key         sent                                      chosen after
    {"7",          '7',         Gain(1) + TuneSet(7200000, 150000, 4),   std::nullopt},
    {"keypad 9",   VK_NUMPAD9,  Gain(1) + TuneSet(3800000, 150000, 4),   std::nullopt},
    {"1",          '1',         Gain(0) + TuneSet(29000000, 150000, 3),  std::nullopt},
    {"R",          'R',         TuneSet(28095000, 50000, 5),             ModeRTTY},
    {"C",          'C',         TuneSet(28150000, 150000, 5),            ModeCW},
    {"S",          'S',         TuneSet(29000000, 150000, 3),            ModeSSB},
    {"F5",         VK_F5,       Gain(0),                                 RFGainPlus10},
    {"F8",         VK_F8,       Gain(3),                                 RFGainMin20},
    {"F7",         VK_F7,       Gain(2),                                 RFGainMin10},
    {"F6",         VK_F6,       Gain(1),                                 RFGainPlus0},
    {"Page Down",  VK_NEXT,     TuneSet(28950000, 150000, 3),            std::nullopt},
    {"Page Up",    VK_PRIOR,    TuneSet(29000000, 150000, 3),            std::nullopt},
    {"F9",         VK_F9,       {},                                      std::nullopt},
    {"0",          '0',         {},                                      std::nullopt},
    {"6",          '6',         Gain(1) + TuneSet(10100000, 150000, 5),  ModeCW},
};
// clang-format on

TEST(PanelWindow, EachShortcutSendsWhatItsClickSendsWhereverTheFocusIs) {
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    for (bool on_an_option : {false, true}) {
        if (on_an_option) {
            ASSERT_TRUE(panel.Click(Meter20));
            ASSERT_TRUE(panel.Click(ModeSSB));  // the click gives it the focus
            TheReceiver().Take();
        }
        HWND focus = panel.Focus();
        ASSERT_EQ(focus, panel.Control(on_an_option ? ModeSSB : Meter20));
        // From 20 m on the second round: the band keys send what they sent from 20 m.
        for (const KeyCase& c : kKeyCases) {
            SCOPED_TRACE(std::string(c.name) + (on_an_option ? " on an option" : " on 20M"));
            EXPECT_EQ(AfterKey(panel, c.key, c.sent.size()), c.sent);
            if (c.chosen) {
                EXPECT_TRUE(panel.Chosen(*c.chosen));
            }
            EXPECT_EQ(panel.Focus(), focus) << "a shortcut leaves the focus where it was";
        }
    }
    EXPECT_EQ(panel.Close(), 0u);
}

// On 12 m both edges of the window lie beyond the band's and both arrows hide: their keys do
// nothing, as no click can reach a hidden button.
TEST(PanelWindow, AHiddenArrowsShortcutDoesNothing) {
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    EXPECT_EQ(AfterKey(panel, '2', 5), Gain(0) + TuneSet(24940000, 100000, 3));
    ASSERT_FALSE(panel.Visible(Up));
    ASSERT_FALSE(panel.Visible(Down));
    EXPECT_EQ(AfterKey(panel, VK_PRIOR, 0), Commands{});
    EXPECT_EQ(AfterKey(panel, VK_NEXT, 0), Commands{});
    EXPECT_FALSE(panel.Visible(Up));
    EXPECT_EQ(AfterKey(panel, '5', 5), Gain(0) + TuneSet(14225000, 150000, 3));
    EXPECT_EQ(AfterKey(panel, VK_PRIOR, 4), TuneSet(14275000, 150000, 3)) << "shown again";
}

// Space held on an arrow, from a fresh start on 20 m: when the arrow hides at the band edge the
// focus goes to the other arrow, and the Spaces that follow walk the window back across the
// band; only the arrows' commands leave, and the band stays. (Passed on in tab order, the focus
// would land on "10M", and the next Space would retune to 10 m.)
TEST(PanelWindow, SpaceHeldOnAnArrowStaysWithTheArrowsAndTheBand) {
    struct Case {
        ControlId arrow;
        std::vector<std::int32_t> centres;  // of the click that gives it the focus, then each Space
    };
    const Case cases[] = {
        {Up, {14275000, 14225000, 14175000, 14125000, 14075000, 14125000, 14175000}},
        {Down, {14175000, 14125000, 14075000, 14125000, 14175000, 14225000, 14275000, 14225000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Spec(c.arrow).name);
        Started started;
        PanelProcess& panel = *started.panel;
        ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
        ASSERT_TRUE(panel.Click(c.arrow));  // the mouse's click gives it the focus
        EXPECT_EQ(TheReceiver().Take(), TuneSet(c.centres[0], 150000, 3));
        for (std::size_t i = 1; i < c.centres.size(); ++i) {
            EXPECT_EQ(AfterKey(panel, VK_SPACE, 4), TuneSet(c.centres[i], 150000, 3)) << i;
        }
        const HWND focus = panel.Focus();
        EXPECT_TRUE(focus == panel.Control(Up) || focus == panel.Control(Down));
        EXPECT_EQ(panel.Close(), 0u);
    }
}

// What a screen reader does to press a control: the control's accessible object, and its
// default action.
HRESULT DoDefaultAction(HWND control) {
    IAccessible* accessible = nullptr;
    HRESULT result =
        AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&accessible));
    if (FAILED(result)) return result;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    result = accessible->accDoDefaultAction(self);
    accessible->Release();
    return result;
}

// A screen reader's default action on an option or a button, from a fresh start: one click.
// Wine 8's oleacc has no default action for the window system's buttons (it answers E_NOTIMPL,
// and the object's role is a plain client area): there the test can only skip.
TEST(PanelWindow, AScreenReadersDefaultActionIsOneClick) {
    struct Case {
        ControlId control;
        Commands sent;
    };
    const Case cases[] = {
        {ModeCW, TuneSet(14075000, 150000, 5)},
        {Meter40, Gain(1) + TuneSet(7200000, 150000, 4)},
    };
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    for (const Case& c : cases) {
        SCOPED_TRACE(Spec(c.control).name);
        Started started;
        PanelProcess& panel = *started.panel;
        ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
        const HRESULT result = DoDefaultAction(panel.Control(c.control));
        if (result == E_NOTIMPL) {
            CoUninitialize();
            GTEST_SKIP() << "this Wine's oleacc has no default action for buttons";
        }
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(SentWithin(c.sent.size()), c.sent);
        EXPECT_EQ(panel.Close(), 0u);
    }
    CoUninitialize();
}

// The roads by which another program chooses an option, from a fresh start (20 m, SSB, "+0 dB"):
// each runs the option's handler once, and the option is then the group's one choice.
TEST(PanelWindow, AnOptionChosenFromAnotherProgramSendsItsCommandsOnce) {
    struct Road {
        const char* name;
        std::function<void(HWND)> choose;
    };
    const Road roads[] = {
        {"BM_SETCHECK", [](HWND option) { SendMessageA(option, BM_SETCHECK, BST_CHECKED, 0); }},
        {"BM_CLICK", [](HWND option) { SendMessageA(option, BM_CLICK, 0, 0); }},
    };
    struct Choice {
        ControlId option;
        ControlId before;
        Commands sent;
    };
    const Choice choices[] = {
        {ModeCW, ModeSSB, TuneSet(14075000, 150000, 5)},
        {RFGainMin20, RFGainPlus0, Gain(3)},
    };
    for (const Road& road : roads) {
        for (const Choice& c : choices) {
            SCOPED_TRACE(std::string(road.name) + " on " + std::string(Spec(c.option).name));
            Started started;
            PanelProcess& panel = *started.panel;
            ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
            road.choose(panel.Control(c.option));
            EXPECT_EQ(SentWithin(c.sent.size()), c.sent);
            EXPECT_TRUE(panel.Chosen(c.option));
            EXPECT_FALSE(panel.Chosen(c.before));
            // Choosing it again changes nothing and sends nothing.
            SendMessageA(panel.Control(c.option), BM_SETCHECK, BST_CHECKED, 0);
            EXPECT_EQ(SentWithin(0), Commands{});
            EXPECT_EQ(panel.Close(), 0u);
        }
    }
}

TEST(PanelWindow, EveryButtonAndOptionHasItsTooltip) {
    Started started;
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
    for (const ControlSpec& spec : kControls) {
        SCOPED_TRACE(std::string(spec.name));
        const ControlHelp* help = HelpFor(spec.id);
        EXPECT_EQ(panel.TooltipText(spec.id), help ? std::optional(Tooltip(*help)) : std::nullopt);
        EXPECT_EQ(panel.Text(spec.id), spec.id == Label1 ? "QZ9X" : std::string(spec.caption));
    }
    EXPECT_EQ(panel.TooltipText(Meter40)->substr(0, 18), "40 metre band (7):");
}

// What a second start of the program at `program` wrote, and how it ended.
struct SecondStart {
    DWORD status = 99;
    std::string out;
    std::string err;
};

SecondStart StartAgain(const std::filesystem::path& program) {
    SecondStart second;
    PROCESS_INFORMATION process{};
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    if (!StartWithPipes(program.string(), "", process, out, &err)) return second;
    WaitForSingleObject(process.hProcess, 30000);
    second.status = EndProcess(process, 98);
    for (auto [pipe, text] : {std::pair{out, &second.out}, std::pair{err, &second.err}}) {
        DWORD available = 0;
        while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            std::string chunk(available, '\0');
            DWORD got = 0;
            if (!::ReadFile(pipe, chunk.data(), available, &got, nullptr)) break;
            text->append(chunk, 0, got);
        }
        CloseHandle(pipe);
    }
    return second;
}

// Whether `window` becomes the foreground window within a few seconds: another process's window
// takes the foreground once its own thread has handled the change.
bool BecomesForeground(HWND window) {
    for (int tries = 0; tries < 100 && GetForegroundWindow() != window; ++tries) {
        PumpFor(std::chrono::milliseconds(50));
    }
    return GetForegroundWindow() == window;
}

// One panel per settings file: a second start on the same file, through the folder's name in
// capitals too, brings the first panel to the front and ends with status 0 and one line,
// sending nothing; a panel on another file runs beside it.
TEST(PanelWindow, ASecondStartOnTheSameFileBringsTheFirstToTheFront) {
    Started first("[LastData]\r\nFormLeft=300\r\nFormTop=300\r\n");
    ASSERT_NE(first.panel->Window(), nullptr) << first.panel->StartReport();
    Started other("[LastData]\r\nFormLeft=3000\r\nFormTop=300\r\n");
    ASSERT_NE(other.panel->Window(), nullptr) << other.panel->StartReport();
    const std::filesystem::path folder = first.folder.Path();
    std::string shouted = folder.string();
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(shouted, folder.string());
    for (const std::filesystem::path& program :
         {folder / "vorlane.exe", std::filesystem::path(shouted) / "VORLANE.EXE"}) {
        SCOPED_TRACE(program.string());
        SetForegroundWindow(other.panel->Window());
        ASSERT_TRUE(BecomesForeground(other.panel->Window()));
        const SecondStart second = StartAgain(program);
        EXPECT_EQ(second.status, 0u) << second.err;
        EXPECT_EQ(second.out, "");
        // The file as the program names it: its folder's letters, as the file system gives them.
        const auto lower = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        EXPECT_EQ(lower(second.err),
                  lower("vorlane: a panel already runs on " + (folder / "Vorlane.ini").string() +
                        "; it is brought to the front, and this one ends\r\n"));
        EXPECT_TRUE(BecomesForeground(first.panel->Window()));
        EXPECT_EQ(TheReceiver().Take(), Commands{}) << "the receiver is left as it was";
    }
    EXPECT_TRUE(IsWindow(other.panel->Window()));
}

// The ink of a window as the screen shows it: each pixel that differs from the colour most of
// its pixels have, row by row.
struct Ink {
    int width = 0;
    int height = 0;
    std::vector<bool> pixels;
    bool At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Ink InkOf(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    Ink ink;
    ink.width = rect.right - rect.left;
    ink.height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC copy = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, ink.width, -ink.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ before = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, ink.width, ink.height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    const auto* colours = static_cast<const std::uint32_t*>(bits);
    const auto count = static_cast<std::size_t>(ink.width * ink.height);
    std::vector<std::uint32_t> sorted(colours, colours + count);
    std::sort(sorted.begin(), sorted.end());
    std::uint32_t background = 0;
    std::size_t most = 0;
    for (std::size_t i = 0, run = 0; i < count; ++i) {
        run = i > 0 && sorted[i] == sorted[i - 1] ? run + 1 : 1;
        if (run > most) most = run, background = sorted[i];
    }
    for (std::size_t i = 0; i < count; ++i) ink.pixels.push_back(colours[i] != background);
    SelectObject(copy, before);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(nullptr, screen);
    return ink;
}

// Whether the text drawn ends in a character that reaches up, as the letters and digits that
// end the call signs below do, rather than in the dots of an ellipsis, which sit on the line.
bool EndsInALetter(const Ink& ink) {
    int right = -1;
    int top = ink.height;
    int bottom = -1;
    for (int y = 0; y < ink.height; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            if (!ink.At(x, y)) continue;
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return false;
    const int upper_third = top + (bottom - top + 1) / 3;
    for (int x = std::max(0, right - 1); x <= right; ++x) {
        for (int y = top; y < upper_third; ++y) {
            if (ink.At(x, y)) return true;
        }
    }
    return false;
}

// A call sign of up to 12 characters is shown whole on one line, widest letters included: the
// label never wraps, and draws a text that does not fit it with an ellipsis at the end, which
// the screen shows for none of them. A longer one is cut that way; its text, which is its
// accessible name, and its tooltip hold it whole.
// The settings take a call sign's first 9 characters, and the label shows them whole on one
// line, the widest letters included.
TEST(PanelWindow, TheCallSignIsShownWhole) {
    const char* const cases[] = {"PA3ABC/P",     "VK2/DL1AB",    "MM0ABC/MM",
                                 "VE3/DL1ABC/P", "WWWWWWWWWWWW", "MMMMMMMMMMMM"};
    for (const char* call_sign : cases) {
        SCOPED_TRACE(call_sign);
        Started started("[User]\r\nCallSign=" + std::string(call_sign) + "\r\n");
        PanelProcess& panel = *started.panel;
        ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();
        HWND label = panel.Control(Label1);
        EXPECT_EQ(panel.Text(label), std::string(call_sign).substr(0, 9));
        const auto style = static_cast<DWORD>(GetWindowLongPtrA(label, GWL_STYLE));
        EXPECT_EQ(style & SS_TYPEMASK, static_cast<DWORD>(SS_LEFTNOWORDWRAP)) << "never wrapped";
        EXPECT_EQ(style & SS_ELLIPSISMASK, static_cast<DWORD>(SS_ENDELLIPSIS));
        EXPECT_TRUE(EndsInALetter(InkOf(label)));
        EXPECT_EQ(panel.TooltipText(Label1), std::nullopt);

        // The top line's room ends before the version's.
        RECT label_rect;
        RECT version_rect;
        GetWindowRect(label, &label_rect);
        GetWindowRect(panel.Control(Version), &version_rect);
        EXPECT_LT(label_rect.right, version_rect.left);
    }
}

class OverflowStart : public ::testing::TestWithParam<const char*> {};

TEST_P(OverflowStart, ReportsTheKeyAndEndsWithoutSendingOrWriting) {
    const std::string ini = std::string("[User]\r\n") + GetParam() + "\r\n";
    Started started(ini);
    PanelProcess& panel = *started.panel;
    ASSERT_NE(panel.ErrorBox(), nullptr);
    EXPECT_EQ(panel.Text(panel.ErrorBox()), "Vorlanes") << "the window's title, as on Linux";
    EXPECT_EQ(panel.Window(), nullptr) << "the window is never shown";
    std::string report;
    for (const std::string& text : ChildTexts(panel.ErrorBox())) report += text + "\n";
    const std::string key(GetParam(), std::string_view(GetParam()).find('='));
    EXPECT_NE(report.find("Run-time error '6':"), std::string::npos) << report;
    EXPECT_NE(report.find("Overflow"), std::string::npos) << report;
    EXPECT_NE(report.find("\"" + key + "\""), std::string::npos) << report;
    EXPECT_NE(report.find("Vorlane.ini"), std::string::npos) << report;

    const std::optional<DWORD> status = panel.Close();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0u);
    EXPECT_EQ(started.start_up, Commands{});
    EXPECT_EQ(TheReceiver().Take(), Commands{});
    EXPECT_EQ(started.Ini(), ini) << "shutdown never ran";
}

INSTANTIATE_TEST_SUITE_P(PanelWindow, OverflowStart,
                         ::testing::Values("FreqSpan=2147484", "FreqScroll=-2147484",
                                           "FreqSpan=99999999999999999999"));

}  // namespace
}  // namespace vorlane::win32::test
