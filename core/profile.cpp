// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/profile.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/file_error.h"
#include "core/file_system.h"
#include "core/profile_replacement.h"
#include "core/profile_text.h"

namespace vorlane {

namespace {

namespace fs = std::filesystem;

// Why what stands at `path` is no file a write may replace; nothing for a regular file.
std::error_code NotRegular(fs::file_type type) {
    switch (type) {
        case fs::file_type::regular: return {};
        case fs::file_type::directory: return std::make_error_code(std::errc::is_a_directory);
        case fs::file_type::fifo: return FileRefusal::NamedPipe;
        case fs::file_type::socket: return FileRefusal::Socket;
        case fs::file_type::block:
        case fs::file_type::character: return FileRefusal::Device;
        default: return FileRefusal::NotRegularFile;
    }
}

// The regular file that a write at `path` replaces: `path` itself, or the file that its links
// name, which may not exist yet. An error when something other than a regular file is there.
std::error_code WriteTarget(const std::string& path, fs::path& at) {
    constexpr int kMostLinks = 40;  // as many as the system follows
    at = file_system::PathOf(path);
    for (int hops = 0; hops < kMostLinks; ++hops) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(at, error);
        if (status.type() == fs::file_type::not_found) return {};
        if (error) return error;
        if (!fs::is_symlink(status)) return NotRegular(status.type());
        const fs::path named = fs::read_symlink(at, error);
        if (error) return error;
        at = named.is_absolute() ? named : at.parent_path() / named;
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

}  // namespace

FileProfile::FileProfile(std::string path) : path_(std::move(path)) {}

std::optional<std::string> FileProfile::Lookup(std::string_view section,
                                               std::string_view key) const {
    if (reading_) {
        for (std::size_t i = 0; i < reading_keys_.size(); ++i) {
            if (profile_text::SameName(reading_keys_[i].section, section) &&
                profile_text::SameName(reading_keys_[i].key, key)) {
                return reading_values_[i];
            }
        }
        if (!*reading_) return std::nullopt;
        return profile_text::Find(**reading_, section, key);
    }
    const std::optional<std::string> text = file_system::ReadRegularFile(path_);
    if (!text) return std::nullopt;
    return profile_text::Find(*text, section, key);
}

void FileProfile::ReadTogether(std::span<const ProfileKey> keys,
                               const std::function<void()>& reads) {
    if (reading_) {
        reads();
        return;
    }
    // Let go of the copy however `reads` ends: an "Overflow" in start-up throws through here.
    struct LetGo {
        FileProfile& profile;
        ~LetGo() {
            profile.reading_.reset();
            profile.reading_keys_.clear();
            profile.reading_values_.clear();
        }
    } let_go{*this};
    reading_.emplace(file_system::ReadRegularFile(path_));
    reading_keys_.assign(keys.begin(), keys.end());
    reading_values_ = *reading_ ? profile_text::FindAll(**reading_, keys)
                                : std::vector<std::optional<std::string>>(keys.size());
    reads();
}

std::string FileProfile::GetString(std::string_view section, std::string_view key,
                                   std::string_view fallback, std::size_t buffer_size) {
    const std::string value = Lookup(section, key).value_or(std::string(fallback));
    return std::string(
        profile_text::FirstCharacters(value, buffer_size == 0 ? 0 : buffer_size - 1));
}

std::int32_t FileProfile::GetInt(std::string_view section, std::string_view key,
                                 std::int32_t fallback) {
    const std::optional<std::string> value = Lookup(section, key);
    if (!value || value->empty()) return fallback;
    return profile_text::ParseInt(*value);
}

void FileProfile::WriteStrings(std::string_view section, std::initializer_list<Entry> entries) {
    Write(section, entries);
}

std::error_code FileProfile::Write(std::string_view section, std::initializer_list<Entry> entries) {
    // A write inside ReadTogether: the reads after it go to the file.
    reading_.reset();
    reading_keys_.clear();
    reading_values_.clear();
    fs::path target;
    if (const std::error_code error = WriteTarget(path_, target)) return error;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    replacement::RemoveStale(file_system::Utf8Of(folder));
    const std::string target_text = file_system::Utf8Of(target);

    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(target, error));
    std::string text;
    if (exists) {
        // The rename must not do what a write into the file could not: a read-only file stays.
        if ((error = file_system::CheckWritable(target_text))) return error;
        std::optional<std::string> old_text = file_system::ReadRegularFile(target_text, &error);
        if (!old_text) return error;  // there but unreadable: keep it
        text = std::move(*old_text);
    }
    bool changed = false;
    for (const Entry& entry : entries) {
        changed = profile_text::SetIn(text, section, entry.key, entry.value) || changed;
    }
    if (!changed) return {};

    const std::optional<std::string> like =
        exists ? std::optional<std::string>(target_text) : std::nullopt;
    fs::path temp;
    for (int attempt = 0;; ++attempt) {
        temp = folder / replacement::NewName();
        error = file_system::WriteNewFile(file_system::Utf8Of(temp), text, like);
        if (!error) break;
        std::error_code ignored;
        if (attempt == 7 || !fs::exists(fs::symlink_status(temp, ignored))) {
            return error;  // not a clash of names
        }
    }
    fs::rename(temp, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return error;
    }
    file_system::FlushFolder(file_system::Utf8Of(folder));
    return {};
}

}  // namespace vorlane
