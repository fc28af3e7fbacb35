// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/profile_replacement.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include "core/file_system.h"

namespace vorlane {
namespace replacement {

namespace {
constexpr std::string_view kMarker = ".new-";

// A number of 1 to 10 digits that fits in 32 bits.
std::optional<std::uint32_t> Number(std::string_view digits) {
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}
}  // namespace

std::string Name(std::string_view file_name, std::uint32_t pid, std::uint32_t unique) {
    return std::string(file_name) + std::string(kMarker) + std::to_string(pid) + "-" +
           std::to_string(unique);
}

std::optional<std::uint32_t> MakerOf(std::string_view candidate, std::string_view file_name) {
    if (candidate.size() <= file_name.size() + kMarker.size() ||
        candidate.substr(0, file_name.size()) != file_name ||
        candidate.substr(file_name.size(), kMarker.size()) != kMarker) {
        return std::nullopt;
    }
    const std::string_view numbers = candidate.substr(file_name.size() + kMarker.size());
    const std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos) {
        if (!Number(numbers)) return std::nullopt;
        return 0;
    }
    const std::optional<std::uint32_t> pid = Number(numbers.substr(0, dash));
    if (!pid || !Number(numbers.substr(dash + 1))) return std::nullopt;
    return pid;
}

void RemoveStale(const std::string& folder, std::string_view file_name) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    fs::directory_iterator entry(folder.empty() ? fs::path(".") : fs::path(folder), error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::optional<std::uint32_t> maker =
            MakerOf(entry->path().filename().string(), file_name);
        std::error_code ignored;
        if (!maker || !entry->is_regular_file(ignored) || entry->is_symlink(ignored)) continue;
        const auto written = entry->last_write_time(ignored);
        if (ignored) continue;
        // One process writes one file at a time: a name of this process's id is from an
        // earlier process that had the same id.
        const bool maker_gone = *maker != 0 && (*maker == file_system::CurrentProcessId() ||
                                                !file_system::ProcessIsRunning(*maker));
        if (maker_gone || now - written > kStaleAge) fs::remove(entry->path(), ignored);
    }
}

}  // namespace replacement

}  // namespace vorlane
