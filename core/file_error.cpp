// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file_error.h"

#include <cctype>
#include <cerrno>
#include <string_view>

namespace vorlane {

namespace {

// Every cause named in plain words, one a line. The system's errors are matched by their
// portable condition, so that the same words come for the same cause on every system.
struct Cause {
    // A condition, not a code, so that one row can match errors of different categories.
    std::error_condition condition;
    std::string_view words;
};

// Makes message() of a refusal give the same words as DescribeFileError. The two call each other's
// side of the code without looping, because DescribeFileError answers every code of this category
// before it would ask for message().
class RefusalCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "vorlane file"; }
    std::string message(int value) const override { return DescribeFileError({value, *this}); }
};

// A condition in the refusals' own category equals only a code of that category with the same
// number, so refusal 1 is not confused with errno 1.
std::error_condition Refused(FileRefusal refusal) {
    return {static_cast<int>(refusal), FileRefusalCategory()};
}

// Returns the first row that matches, or null. The table is built on the first call and lives
// until the program ends, so the pointer stays good.
const Cause* FindCause(std::error_code error) {
    using enum std::errc;
    static const Cause kCauses[] = {
        {Refused(FileRefusal::NamedPipe), "it is a FIFO (a named pipe), not a regular file"},
        {Refused(FileRefusal::Socket), "it is a socket, not a regular file"},
        {Refused(FileRefusal::Device), "it is a device, not a regular file"},
        {Refused(FileRefusal::NotRegularFile), "it is not a regular file"},
        {Refused(FileRefusal::ReadOnlyFile), "the file is read-only"},
        {is_a_directory, "it is a folder, not a regular file"},
        {permission_denied, "permission denied"},
        {operation_not_permitted, "permission denied"},
        {read_only_file_system, "the file system is read-only"},
        {no_space_on_device, "no space is left on the disk"},
        {no_such_file_or_directory, "the folder it goes in does not exist"},
        {not_a_directory, "a part of its path is not a folder"},
        {too_many_symbolic_link_levels, "its links go round in a loop, or too many deep"},
        {filename_too_long, "its name is too long"},
        {file_too_large, "the file would be too large"},
        {io_error, "the disk reported an input/output error"},
#ifdef EDQUOT
        {{EDQUOT, std::generic_category()}, "the disk quota is used up"},
#endif
    };
    for (const Cause& cause : kCauses) {
        // The comparison asks the error's category for its portable equivalent: a Windows
        // access-denied code in std::system_category and EACCES in std::generic_category both meet
        // permission_denied.
        if (error == cause.condition) return &cause;
    }
    return nullptr;
}

}  // namespace

// Categories are compared by address, so every caller must get this one object. Being local, it
// exists by the time the table in FindCause first needs it.
const std::error_category& FileRefusalCategory() {
    static const RefusalCategory category;
    return category;
}

// Call it straight after the failing call, since a later library call may overwrite errno.
std::error_code LastSystemError() { return {errno, std::generic_category()}; }

std::string DescribeFileError(std::error_code error) {
    if (const Cause* cause = FindCause(error)) return std::string(cause->words);
    // Must come before message(), which for this category leads back here and would never end. A
    // refusal number without a row, such as 6, stops at this line.
    if (error.category() == FileRefusalCategory()) return "it cannot be written";
    std::string words = error.message();
    if (!words.empty()) words.front() = static_cast<char>(std::tolower(words.front()));
    return words;
}

std::string UnkeptPositionLine(std::string_view path, std::error_code why) {
    return "vorlane: the window's position is not kept: cannot write " + std::string(path) + " (" +
           DescribeFileError(why) + "); the file is left as it was";
}

}  // namespace vorlane
