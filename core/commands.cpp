// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/commands.h"

#include <cstdio>

namespace vorlane {

// Names command codes, describes a command in one line and posts tuning and gain commands to a
// Transport. A code outside the five cases is named "unknown", and its description still shows the
// number.
std::string_view CommandName(std::int32_t code) {
    switch (code) {
        case command::kCentre: return "centre";
        case command::kSpan: return "span";
        case command::kFrequency: return "frequency";
        case command::kMode: return "mode";
        case command::kRfGain: return "rfgain";
        default: return "unknown";
    }
}

std::string DescribeCommand(std::int32_t code, std::int32_t value) {
    char hex[16];
    // A 32-bit code has at most 8 digits, so 13 characters with the terminator fit; -1 prints as
    // 0xffffffff.
    std::snprintf(hex, sizeof hex, " 0x%02x ", static_cast<unsigned>(code));
    std::string line(CommandName(code));
    line.append(hex).append(std::to_string(value));
    return line;
}

// The centre is posted twice, first as kCentre and last as kFrequency.
void SendTune(Transport& transport, std::int32_t centre, std::int32_t span, std::int32_t mode) {
    transport.Post(command::kCentre, centre);
    transport.Post(command::kSpan, span);
    transport.Post(command::kMode, mode);
    transport.Post(command::kFrequency, centre);
}

void SendRfGain(Transport& transport, std::int32_t gain) { transport.Post(command::kRfGain, gain); }

}  // namespace vorlane
