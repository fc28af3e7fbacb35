// SPDX-License-Identifier: GPL-3.0-or-later
// Receiver command messages: the wire format between the panel and the receiver application.
//
// The panel drives no radio itself. Every button press becomes one or more command messages for
// the receiver application, each a command code and a signed 32-bit value. Nothing ever comes
// back from the receiver: no reply, no acknowledgement.
//
//   code  name               value
//   0x50  centre command     centre of the frequency window the receiver is to show, Hz
//   0x60  span command       width of that window, Hz
//   0x80  mode command       mode code: 3 upper sideband, 4 lower sideband, 5 CW (also for RTTY)
//   0x70  frequency command  the same frequency as the centre command of the same set, Hz
//   0x90  RF gain command    gain code n, a gain of 10 - 10 * n dB: 0 "+10 dB" ... 3 "-20 dB"
//
// A tuning command set is four messages in exactly this order: centre, span, mode, frequency.
// Note that the mode command goes out before the frequency command, not in the order of the
// codes. The RF gain command travels alone. Values go out unchanged: no range check, no unit
// conversion; zero and negative values pass as they come.
//
// Transports (chosen by the build, one per platform):
//   Windows  the registered window message kMessageName, posted to the handle -1 (every
//            top-level window); the command code in wParam, the value in lParam, sign-extended.
//   Linux    a D-Bus signal on the session bus, member kMessageName, arguments (int32 code,
//            int32 value); see the README's receiver protocol.
// Either way a post never waits for the receiver, reaches every listening receiver, and the
// receiver sees the commands in the order in which the panel posted them.
//
// Compatibility: these codes and their order are what existing receivers act on. Never renumber
// a code, never reorder a set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlane {

// The registered message name; every receiver registers the same name to learn the identifier.
inline constexpr std::string_view kMessageName = "SpectraVueExtMsg";

namespace command {
inline constexpr std::int32_t kCentre = 0x50;
inline constexpr std::int32_t kSpan = 0x60;
inline constexpr std::int32_t kFrequency = 0x70;
inline constexpr std::int32_t kMode = 0x80;
inline constexpr std::int32_t kRfGain = 0x90;
}  // namespace command

// The value of the mode command.
namespace mode_code {
inline constexpr std::int32_t kUpperSideband = 3;
inline constexpr std::int32_t kLowerSideband = 4;
inline constexpr std::int32_t kCw = 5;  // also sent for RTTY
}  // namespace mode_code

// The value of the RF gain command: code n is a gain of 10 - 10 * n dB.
namespace gain_code {
inline constexpr std::int32_t kPlus10Db = 0;
inline constexpr std::int32_t kPlus0Db = 1;
inline constexpr std::int32_t kMinus10Db = 2;
inline constexpr std::int32_t kMinus20Db = 3;
}  // namespace gain_code

// The short name of a command code, as the monitors print it ("centre", "span", ...); "unknown"
// for a code that is none of the five.
std::string_view CommandName(std::int32_t code);

// One command as the monitors print it: its name, its code and its value, for example
// "centre 0x50 14225000".
std::string DescribeCommand(std::int32_t code, std::int32_t value);

// Carries one command to every listening receiver. Post queues the message and returns at once;
// whether it was taken is never known, so there is no result.
class Transport {
  public:
    virtual ~Transport() = default;
    virtual void Post(std::int32_t command_code, std::int32_t value) = 0;
    // The handler that posted has run to its end. A transport may hold one handler's posts and
    // send them here, together and in their order; nothing stays held past this call.
    virtual void HandlerEnded() {}
};

// Posts one tuning command set: centre, span, mode code, then the centre again as the frequency.
void SendTune(Transport& transport, std::int32_t centre, std::int32_t span, std::int32_t mode);

// Posts the RF gain command.
void SendRfGain(Transport& transport, std::int32_t gain);

}  // namespace vorlane
