// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/one_panel.h"

#include <cstdint>

namespace vorlane {

// Turns a settings file's path into a fixed-length key and words the lines for a second start; the
// path's bytes are hashed as given, so two spellings give different keys.
std::string SettingsFileKey(std::string_view path) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a's offset basis
    for (const char byte : path) {
        // Without the cast, a signed char from 0x80 up would sign-extend and change the key.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;  // FNV's 64-bit prime
    }
    std::string key(16, '0');
    for (std::size_t i = key.size(); i-- > 0; hash >>= 4) key[i] = "0123456789abcdef"[hash & 0xF];
    return key;
}

std::string AlreadyRunsLine(std::string_view path) {
    return "vorlane: a panel already runs on " + std::string(path) +
           "; it is brought to the front, and this one ends";
}

std::string AlreadyRunsLine(std::string_view path, std::string_view why) {
    return "vorlane: a panel already runs on " + std::string(path) +
           ", but did not come to the front (" + std::string(why) + "); this one ends";
}

}  // namespace vorlane
