// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/file_error.h"
#include "core/file_system.h"

namespace vorlane::file_system {

namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now, so that an error of the close is seen; false on one.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Why a file of this mode is no regular file; nothing for a regular file.
std::error_code NotRegular(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return std::make_error_code(std::errc::is_a_directory);
    if (S_ISFIFO(mode)) return FileRefusal::NamedPipe;
    if (S_ISSOCK(mode)) return FileRefusal::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileRefusal::Device;
    return FileRefusal::NotRegularFile;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, std::error_code* error) {
    std::error_code ignored;
    std::error_code& why = error != nullptr ? *error : ignored;
    why.clear();
    // The type is looked at before the open, so that a FIFO or a device is never opened at
    // all, and again on what was opened, in case the name was replaced in between. O_NONBLOCK
    // keeps even that open from waiting for a FIFO's writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        why = LastSystemError();
        return std::nullopt;
    }
    if ((why = NotRegular(info.st_mode))) return std::nullopt;
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) {
        why = LastSystemError();
        return std::nullopt;
    }
    if ((why = NotRegular(info.st_mode))) return std::nullopt;
    // One buffer of the file's size and a byte, where the read that finds the end goes: it
    // grows (and is copied) only if the file grows while it is read.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == text.size()) text.resize(text.size() + 4096);
        const ssize_t got = ::read(file.Get(), text.data() + size, text.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = LastSystemError();
            return std::nullopt;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    text.resize(size);
    return text;
}

std::error_code CheckWritable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return LastSystemError();
    if (const std::error_code why = NotRegular(info.st_mode)) return why;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return FileRefusal::ReadOnlyFile;
    if (::access(path.c_str(), W_OK) != 0) return LastSystemError();
    return {};
}

std::error_code WriteNewFile(const std::string& path, std::string_view text,
                             const std::optional<std::string>& like) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.Get() < 0) return LastSystemError();
    std::error_code error;
    struct stat model {};
    if (like && ::stat(like->c_str(), &model) == 0) {
        // The owner first: a change of owner may clear the set-id bits of the mode.
        if (::fchown(file.Get(), model.st_uid, model.st_gid) != 0) {
            // Not ours to give away; the file stays ours, with the model's mode.
        }
        if (::fchmod(file.Get(), model.st_mode & 07777) != 0) error = LastSystemError();
    }
    std::size_t done = 0;
    while (!error && done < text.size()) {
        const ssize_t put = ::write(file.Get(), text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            error = LastSystemError();
        } else if (put == 0) {
            error = std::make_error_code(std::errc::io_error);
        } else {
            done += static_cast<std::size_t>(put);
        }
    }
    if (!error && ::fsync(file.Get()) != 0) error = LastSystemError();
    if (!file.Close() && !error) error = LastSystemError();
    if (error) ::unlink(path.c_str());
    return error;
}

std::vector<FolderEntry> ListFolder(const std::string& folder) {
    std::vector<FolderEntry> entries;
    DIR* const listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return entries;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry found{std::string(name)};
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            found.regular_file = S_ISREG(info.st_mode);
            found.age = std::chrono::seconds(now.tv_sec - info.st_mtim.tv_sec) +
                        std::chrono::nanoseconds(now.tv_nsec - info.st_mtim.tv_nsec);
        }
        entries.push_back(std::move(found));
    }
    ::closedir(listing);
    return entries;
}

void RemoveFile(const std::string& folder, std::string_view name) {
    ::unlink(((folder.empty() ? std::string(".") : folder) + "/" + std::string(name)).c_str());
}

void FlushFolder(const std::string& folder) {
    Descriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.Get() >= 0) ::fsync(handle.Get());
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

bool ProcessIsRunning(std::uint32_t pid) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace vorlane::file_system
