// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/one_panel.h"

#include <cstdint>

namespace vorlane {

std::string SettingsFileKey(std::string_view path) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a's offset basis
    for (const char byte : path) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;  // FNV's 64-bit prime
    }
    std::string key(16, '0');
    for (std::size_t i = key.size(); i-- > 0; hash >>= 4) key[i] = "0123456789abcdef"[hash & 0xF];
    return key;
}

}  // namespace vorlane
