#include "platform/LockedTextFile.h"

#include "platform/EInOutError.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Long enough to ride out another process's log line, short enough not to hang the caller.
constexpr auto LockWait = std::chrono::seconds(2);
constexpr auto LockPoll = std::chrono::milliseconds(10);

// Takes the exclusive lock on fd, polling until LockWait has passed.
void Lock(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            throw EInOutError::FromErrno(errno);
        std::this_thread::sleep_for(LockPoll);
    }
}

}  // namespace

LockedTextFile::LockedTextFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666))
{
    if (fd_ < 0)
        throw EInOutError::FromErrno(errno);
    try {
        Lock(fd_);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

LockedTextFile::~LockedTextFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void LockedTextFile::Write(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd_, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError::FromErrno(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void LockedTextFile::Close()
{
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close reports EINTR, so that is no failure.
    if (::close(fd) != 0 && errno != EINTR)
        throw EInOutError::FromErrno(errno);
}
