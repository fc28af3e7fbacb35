// SPDX-License-Identifier: GPL-3.0-or-later
// Which rigctld lines each panel command becomes, and which of them still wait to go out and in
// which order. Free of sockets, of D-Bus and of window messages, as the whole rig library is, so
// that both platforms' bridges share it and every rule is tested on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::rigctl {

// What the rig is told, in the order it is sent: the frequency the operator waits for first,
// then the mode, the gain and the spectrum window. Each panel command sets one of these; a newer
// value of a setting replaces an older one that has not gone out yet.
enum class Setting { Frequency, Mode, Gain, Spectrum };
inline constexpr std::size_t kSettingCount = 4;

// The lines one setting becomes, in the order they are sent.
struct Batch {
    Setting setting;
    std::vector<std::string> lines;
};

// Keeps the latest value of each setting and hands out the waiting ones in the order of Setting,
// so that a slow rig never works through a queue of stale clicks and tunes first.
class PendingSettings {
  public:
    // Takes one panel command. Returns an empty string when the mapping knows it, otherwise the
    // reason it is skipped ("mode 0x80 7: no rig mode for this code").
    std::string Post(std::int32_t code, std::int32_t value);

    // A mode in the rig's own words ("PKTUSB"), as another server reported it: it replaces the
    // mode code's line with "M PKTUSB 0" until the next mode command.
    void PostRigMode(std::string_view rig_mode);

    // Added to every frequency this server is sent (its tuning and its window's edges): a
    // panadapter on the rig's IF or behind a converter is tuned that far from the rig.
    void SetOffset(std::int32_t offset_hz) { offset_hz_ = offset_hz; }

    // The first waiting setting, as lines, and no longer waiting; nothing when none waits.
    std::optional<Batch> Next();

    bool Waiting() const;
    // The first setting that waits, if any.
    std::optional<Setting> FirstWaiting() const;

    // A setting whose lines did not all reach the server waits again, with its latest value.
    void Requeue(Setting setting);

    // A new connection knows nothing of the rig's state: every setting with a value waits again.
    void ResendAll();

  private:
    struct Latest {
        std::int32_t code = 0;  // the command that set it last
        bool known = false;
        bool waiting = false;
    };
    std::array<Latest, kSettingCount> settings_{};
    std::optional<std::int32_t> centre_hz_;
    std::optional<std::int32_t> span_hz_;
    std::int32_t frequency_hz_ = 0;
    std::int32_t mode_code_ = 0;
    std::int32_t gain_code_ = 0;
    std::string rig_mode_;  // empty: the mode code's line
    std::int32_t offset_hz_ = 0;
};

}  // namespace vorlane::rigctl
