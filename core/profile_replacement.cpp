// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/profile_replacement.h"

#include <random>

#include "core/file_system.h"

namespace vorlane::replacement {

namespace {
// Makes the names under which replacement files are written, recognises them again and clears out
// abandoned ones. NewName hands the current process id and a random number to Name, which fixes
// the layout. MakerOf reads that layout back, and RemoveStale uses the id it recovers to ask
// whether the maker still runs. A change to the layout must reach Name and MakerOf together.
constexpr std::string_view kPrefix = ".vorlane-";
constexpr std::size_t kPidDigits = 8;
constexpr std::size_t kRandomDigits = 16;
// Holds the header's length to the parts: 9 + 8 + 1 + 16 = 34.
static_assert(kNameLength == kPrefix.size() + kPidDigits + 1 + kRandomDigits);

constexpr char kDigits[] = "0123456789abcdef";

void AppendHex(std::string& text, std::uint64_t number, std::size_t digits) {
    // Highest digit first, leading zeros kept: 0x1a2b in 8 digits gives "00001a2b".
    for (std::size_t i = digits; i-- > 0;) text.push_back(kDigits[(number >> (4 * i)) & 0xF]);
}

// The number that exactly `digits` small hex digits at the start of `text` spell.
std::optional<std::uint64_t> Hex(std::string_view text, std::size_t digits) {
    if (text.size() < digits) return std::nullopt;
    std::uint64_t number = 0;
    for (const char c : text.substr(0, digits)) {
        // The explicit 16 leaves out the array's terminating NUL, which would otherwise match as a
        // digit of value 16.
        const std::string_view all(kDigits, 16);
        const std::size_t value = all.find(c);
        if (value == std::string_view::npos) return std::nullopt;
        number = number << 4 | value;
    }
    return number;
}
}  // namespace

std::string Name(std::uint32_t pid, std::uint64_t random) {
    std::string name(kPrefix);
    AppendHex(name, pid, kPidDigits);
    name.push_back('-');
    AppendHex(name, random, kRandomDigits);
    return name;
}

std::string NewName() {
    std::random_device random;
    // Widened to 64 bits before the shift, since shifting a 32-bit value by 32 is undefined.
    const std::uint64_t high = random();
    return Name(file_system::CurrentProcessId(), high << 32 | random());
}

std::optional<std::uint32_t> MakerOf(std::string_view candidate) {
    // The length is tested first, which keeps the index and both substr calls in range.
    if (candidate.size() != kNameLength || !candidate.starts_with(kPrefix) ||
        candidate[kPrefix.size() + kPidDigits] != '-' ||
        !Hex(candidate.substr(kPrefix.size() + kPidDigits + 1), kRandomDigits)) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> pid = Hex(candidate.substr(kPrefix.size()), kPidDigits);
    if (!pid) return std::nullopt;
    return static_cast<std::uint32_t>(*pid);
}

void RemoveStale(const std::string& folder) {
    for (const file_system::FolderEntry& entry : file_system::ListFolder(folder)) {
        const std::optional<std::uint32_t> maker = MakerOf(entry.name);
        if (!maker || !entry.regular_file) continue;
        // One process writes one file at a time: a name of this process's id is from an
        // earlier process that had the same id.
        const bool maker_gone =
            *maker == file_system::CurrentProcessId() || !file_system::ProcessIsRunning(*maker);
        // Age catches a file whose maker's id now belongs to another running process.
        if (maker_gone || entry.age > kStaleAge) file_system::RemoveFile(folder, entry.name);
    }
}

}  // namespace vorlane::replacement
