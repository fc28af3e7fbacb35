// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>
#else
#include <unistd.h>
#endif

namespace vorlane::test {

// Lets tests drive a VorlaneForm without a real window and look at what it did. The form's posts
// land in RecordingTransport, its calls on controls change the maps of FakeToolkit, and its
// settings file lives in a TempDir. Panel wires the three together and points the toolkit at the
// transport's event list, so posts, handler ends and an error report share one order. Tests then
// compare command lists built with TuneSet, Gain and operator+ against Take().
std::ostream& operator<<(std::ostream& out, const Command& command) {
    // std::hex stays set on the stream, so std::dec must come back before the value or it would
    // print in hexadecimal too.
    return out << "(" << CommandName(command.code) << " 0x" << std::hex << command.code << std::dec
               << ", " << command.value << ")";
}

// The centre goes out twice, first as kCentre and last as kFrequency. Comparing Commands depends
// on order, so this sequence is part of what a test checks.
Commands TuneSet(std::int32_t centre, std::int32_t span, std::int32_t mode) {
    return {{command::kCentre, centre},
            {command::kSpan, span},
            {command::kMode, mode},
            {command::kFrequency, centre}};
}

Commands Gain(std::int32_t gain) { return {{command::kRfGain, gain}}; }

Commands operator+(Commands a, const Commands& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void RecordingTransport::Post(std::int32_t code, std::int32_t value) {
    // Both logs get the post, but Take() empties only posted; events keeps growing until it is
    // cleared separately.
    posted.push_back({code, value});
    events.push_back(DescribeCommand(code, value));
}

Commands RecordingTransport::Take() {
    Commands taken;
    taken.swap(posted);
    return taken;
}

FakeToolkit::FakeToolkit() {
    for (const ControlSpec& control : kControls) visible[control.id] = true;
    for (ControlId id : kInitiallyChosen) chosen[id] = true;
    text[ControlId::Label1] = std::string(Spec(ControlId::Label1).caption);
}

void FakeToolkit::SetVisible(ControlId id, bool value) {
    visible[id] = value;
    // Focus moves only when the control being hidden holds it.
    if (value || focus != id) return;
    const auto order = TabOrder();
    const auto at = std::find(order.begin(), order.end(), id) - order.begin();
    // The search wraps round and stops before returning to the hidden control: with five controls
    // and the hidden one at index 3, it tries 4, 0, 1, 2.
    for (std::size_t step = 1; step < order.size(); ++step) {
        const ControlId next = order[(static_cast<std::size_t>(at) + step) % order.size()];
        const ControlKind kind = Spec(next).kind;
        if (visible[next] && (kind == ControlKind::CommandButton ||
                              (kind == ControlKind::OptionButton && chosen[next]))) {
            focus = next;
            return;
        }
    }
    focus = std::nullopt;
}

bool FakeToolkit::IsChosen(ControlId id) {
    reads.push_back(id);
    return chosen[id];
}

void FakeToolkit::SetChosen(ControlId id, bool value) {
    if (value) {
        // Clearing the container also clears id itself, so the assignment after the loop must come
        // last. Passing false skips this and can leave a group with no choice.
        for (const ControlSpec& other : kControls) {
            if (other.container == Spec(id).container) chosen[other.id] = false;
        }
    }
    chosen[id] = value;
}

void FakeToolkit::SetText(ControlId id, std::string_view value) { text[id] = std::string(value); }

// Only records the report; control returns to the caller and the test goes on.
void FakeToolkit::EndWithRunTimeError(const RunTimeError& error) {
    report = error.Report();
    if (events != nullptr) events->emplace_back(kRunTimeErrorShown);
}

void FakeToolkit::UserChooses(ControlId id) { SetChosen(id, true); }

std::optional<ControlId> FakeToolkit::ChosenIn(ControlId frame) const {
    std::optional<ControlId> found;
    for (const ControlSpec& control : kControls) {
        // A const method cannot use operator[], which would insert; a control without an entry
        // counts as not chosen.
        const auto it = chosen.find(control.id);
        if (control.container == frame && it != chosen.end() && it->second) {
            if (found) return std::nullopt;  // two chosen in one group: no single choice
            found = control.id;
        }
    }
    return found;
}

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("vorlane-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // A destructor must not let an exception out, so both calls report into an error code that is
    // dropped.
    std::error_code ignored;
    // Gives the owner rights back on the folder first, in case a test took them away, which could
    // block the removal.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(std::string_view name, std::string_view text) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::optional<std::string> TempDir::Read(std::string_view name) const {
    std::ifstream in(File(name), std::ios::binary);
    // A file that can't be opened gives nullopt, while an empty one gives an empty string.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Panel::Panel(std::optional<std::string> ini)
    : settings_file(dir.File("Vorlane.ini").string()), form(toolkit, transport, settings_file) {
    // Runs after settings_file and form are constructed, so the text is on disk only from here on,
    // in time for Open().
    if (ini) dir.Write("Vorlane.ini", *ini);
    toolkit.events = &transport.events;
}

Panel& Panel::Opened() {
    form.Open();
    transport.Take();
    transport.events.clear();
    return *this;
}

std::uint32_t AnotherRunningProcess() {
#ifdef _WIN32
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    // Process32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    std::uint32_t found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && found == 0;
         more = Process32Next(snapshot, &entry)) {
        // Id 0 is the system's idle process, and it also means "none found" here.
        if (entry.th32ProcessID != 0 && entry.th32ProcessID != GetCurrentProcessId()) {
            found = entry.th32ProcessID;
        }
    }
    CloseHandle(snapshot);
    return found;
#else
    return static_cast<std::uint32_t>(::getppid());
#endif
}

}  // namespace vorlane::test
