// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: a transport that records every post, a fake toolkit that behaves like a window
// with two exclusive option groups and a keyboard focus, and a temporary folder for settings
// files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/profile.h"
#include "panel/form.h"
#include "panel/toolkit.h"

namespace vorlane::test {

struct Command {
    std::int32_t code;
    std::int32_t value;
    bool operator==(const Command&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Command& command);

using Commands = std::vector<Command>;

// The four commands of one tuning command set.
Commands TuneSet(std::int32_t centre, std::int32_t span, std::int32_t mode);
Commands Gain(std::int32_t gain);
Commands operator+(Commands a, const Commands& b);

// What the form did, in its order: each post as the monitors print it ("centre 0x50 7200000"),
// kHandlerEnded at the end of each handler, and kRunTimeErrorShown once the error report is shown.
using Events = std::vector<std::string>;
inline constexpr char kHandlerEnded[] = "handler ended";
inline constexpr char kRunTimeErrorShown[] = "run-time error shown";

class RecordingTransport final : public Transport {
  public:
    void Post(std::int32_t code, std::int32_t value) override;
    void HandlerEnded() override { events.emplace_back(kHandlerEnded); }
    // Everything posted since the last call.
    Commands Take();

    Commands posted;  // the posts only, for Take()
    Events events;    // the posts and the ends of the handlers
};

class FakeToolkit final : public FormToolkit {
  public:
    FakeToolkit();

    void SetVisible(ControlId id, bool visible) override;
    bool IsVisible(ControlId id) override { return visible[id]; }
    bool HasFocus(ControlId id) override { return focus == id; }
    void MoveFocus(ControlId id) override { focus = id; }
    bool IsChosen(ControlId id) override;
    void SetChosen(ControlId id, bool chosen) override;
    void SetText(ControlId id, std::string_view text) override;
    float LeftTwips() override { return left; }
    float TopTwips() override { return top; }
    void SetLeftTwips(float value) override { left = value; }
    void SetTopTwips(float value) override { top = value; }
    bool KnowsPosition() override { return knows_position; }
    void EndWithRunTimeError(const RunTimeError& error) override;

    // What a user does: a click on an option chooses it (clearing its group).
    void UserChooses(ControlId id);
    std::optional<ControlId> ChosenIn(ControlId frame) const;

    std::map<ControlId, bool> visible;
    std::map<ControlId, bool> chosen;
    std::map<ControlId, std::string> text;
    // As in the window systems, a control that hides with the focus passes it on in tab order,
    // to the next shown button or chosen option.
    std::optional<ControlId> focus = kInitialFocus;
    std::vector<ControlId> reads;  // options whose choice the form read, in order
    float left = 0;
    float top = 0;
    bool knows_position = true;
    std::optional<std::string> report;  // the run-time error report, once shown
    Events* events = nullptr;           // when set, gets kRunTimeErrorShown with the report
};

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path File(std::string_view name) const { return path_ / name; }
    void Write(std::string_view name, std::string_view text) const;
    std::optional<std::string> Read(std::string_view name) const;

  private:
    std::filesystem::path path_;
};

// The id of a process that runs beside this one.
std::uint32_t AnotherRunningProcess();

// A form over a fake toolkit and a recording transport, with its settings file in a fresh
// folder. `ini` is the file's text; none means no file. The toolkit's report joins the
// transport's events.
struct Panel {
    explicit Panel(std::optional<std::string> ini = std::nullopt);

    TempDir dir;
    FileProfile settings_file;  // Vorlane.ini in dir
    FakeToolkit toolkit;
    RecordingTransport transport;
    VorlaneForm form;

    // Opens the form and forgets the start-up commands and events.
    Panel& Opened();
    std::optional<std::string> Ini() const { return dir.Read("Vorlane.ini"); }
};

}  // namespace vorlane::test
