// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file through the platform's own profile functions (kernel32), so that the file
// keeps exactly the format that every other Windows program reads and writes.
//
// Things ours on top: an integer beyond 32 bits reads as the nearest 32-bit limit (the
// platform keeps its low bits, a silently wrong number), and a write never leaves the file
// half-written: the platform writes a copy beside the file, the copy is flushed and moved into
// place, all keys of one write in one move. A folder, a pipe, a device or a read-only file at
// the path is never replaced. The path is UTF-8 and goes to the wide calls whole; values come in
// the ANSI code page, as the narrow calls gave them. Where the path is too long for the profile
// functions (MAX_PATH), they are given a copy in the temporary folder.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "core/profile.h"

namespace vorlane::win32 {

class PlatformProfile final : public Profile {
  public:
    explicit PlatformProfile(std::string path) : path_(std::move(path)) {}

    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback,
                          std::size_t buffer_size) override;
    std::int32_t GetInt(std::string_view section, std::string_view key,
                        std::int32_t fallback) override;
    void WriteStrings(std::string_view section, std::initializer_list<Entry> entries) override;
    std::string Path() const override { return path_; }

    // WriteStrings, and why the file was left as it was: nothing when the values were kept.
    std::error_code Write(std::string_view section, std::initializer_list<Entry> entries);

  private:
    std::error_code Replace(const std::string& directory, bool exists, std::string_view section,
                            const std::vector<Entry>& changes) const;

    std::string path_;
};

}  // namespace vorlane::win32
