// SPDX-License-Identifier: GPL-3.0-or-later
// Why a write left the settings file as it was, carried from the call that failed up to the
// line the operator reads. Either the system's own error (the errno of the failing call, in
// std::generic_category, or a Windows error code), or one of the refusals below, where no call
// failed but writing would do harm: something other than a regular file at the path, or a file
// marked read-only, which even a user allowed to write anything is meant to respect.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace vorlane {

enum class FileRefusal {
    NamedPipe = 1,
    Socket,
    Device,
    NotRegularFile,  // anything else that is not a plain file
    ReadOnlyFile,
};

const std::error_category& FileRefusalCategory();

inline std::error_code make_error_code(FileRefusal refusal) {
    return {static_cast<int>(refusal), FileRefusalCategory()};
}

// The system's error of the last failing call (errno on POSIX).
std::error_code LastSystemError();

// The cause in the operator's words: "the file is read-only", "no space is left on the disk";
// a cause not named here in the system's own words.
std::string DescribeFileError(std::error_code error);

// The one line that says the window's position was not kept in the settings file at `path`, and
// the cause `why`, on both platforms in the same words.
std::string UnkeptPositionLine(std::string_view path, std::error_code why);

}  // namespace vorlane

template <>
struct std::is_error_code_enum<vorlane::FileRefusal> : std::true_type {};
