#include "runner/target/ProbeFile.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The file is written through with other bytes than the probe's pages, so that every page write
// changes what is on the disk.
constexpr char FillByte = 0x5A;
constexpr char PageByte = static_cast<char>(0xA5);

[[noreturn]] void Raise(const std::string& folder, const std::string& step, int error)
{
    throw Exception("cannot time page writes in " + folder + ": " + step + ": " + std::strerror(error));
}

// Writes all of data at offset, going on after a short or interrupted write; false with errno set when
// the write fails.
bool WriteAt(int fd, const std::string& data, off_t offset)
{
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t count =
            ::pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

ProbeFile::Scratch::Scratch(const std::string& folder)
    : path_(folder + "/.blob-insert-bench-probe.XXXXXX"), fd_(::mkostemp(path_.data(), O_CLOEXEC))
{
    if (fd_ < 0)
        Raise(folder, "creating a file", errno);
}

ProbeFile::Scratch::~Scratch()
{
    ::close(fd_);
    ::unlink(path_.c_str());
}

ProbeFile::ProbeFile(const std::string& folder, int pageSize, int pages, bool synced)
    : folder_(folder), pageSize_(pageSize), page_(static_cast<std::size_t>(pageSize), PageByte),
      scratch_(folder)
{
    Prepare(pages);
    // Opened by name as the engine opens the database: O_DSYNC cannot be added to an open descriptor.
    // Last, as ~ProbeFile, which closes it, does not run when the constructor raises.
    fd_ = ::open(Path().c_str(), O_RDWR | O_CLOEXEC | (synced ? O_DSYNC : 0));
    if (fd_ < 0)
        Raise(folder_, "opening it", errno);
}

ProbeFile::~ProbeFile()
{
    ::close(fd_);
}

void ProbeFile::Prepare(int pages) const
{
    const int fd = scratch_.Descriptor();
    const off_t bytes = static_cast<off_t>(pages) * pageSize_;
    // posix_fallocate returns its error rather than setting errno.
    if (const int error = ::posix_fallocate(fd, 0, bytes); error != 0)
        Raise(folder_, "allocating it", error);
    // Allocated blocks may still be marked unwritten, and the first write to each would then also
    // change the file system's records: written once, they are as a database's pages are.
    const std::string fill(static_cast<std::size_t>(pageSize_), FillByte);
    for (off_t offset = 0; offset < bytes; offset += pageSize_) {
        if (!WriteAt(fd, fill, offset))
            Raise(folder_, "writing it through", errno);
    }
    if (::fsync(fd) != 0)
        Raise(folder_, "syncing it", errno);
}

void ProbeFile::WritePage(int page)
{
    if (!WriteAt(fd_, page_, static_cast<off_t>(page) * pageSize_))
        Raise(folder_, "writing a page", errno);
}
