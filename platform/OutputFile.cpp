#include "platform/OutputFile.h"

#include "platform/FileKind.h"
#include "platform/FollowedPath.h"
#include "platform/NamedDescriptor.h"

#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Refuse(const std::string& path, const std::string& why)
{
    throw OutputFileError("cannot write " + path + ": " + why);
}

[[noreturn]] void RefuseWithErrno(const std::string& path)
{
    Refuse(path, std::strerror(errno));
}

// How an output is named in what is said of it: "-" is no name a reader knows.
std::string Named(const std::string& path)
{
    return path == "-" ? "standard output" : path;
}

// What an output's path leads to, its links followed.
struct Destination {
    enum class Kind { Missing, Regular, Stream };
    fs::path Target;
    Kind What = Kind::Missing;
    bool Fifo = false;
};

Destination Examine(const std::string& path)
{
    Destination destination;
    try {
        destination.Target = FollowedPath(path);
    } catch (const fs::filesystem_error& error) {
        Refuse(path, error.code().message());
    }
    struct stat status { };
    if (::lstat(destination.Target.c_str(), &status) != 0) {
        if (errno != ENOENT)
            RefuseWithErrno(path);
        return destination;
    }
    if (S_ISREG(status.st_mode)) {
        destination.What = Destination::Kind::Regular;
    } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
        destination.What = Destination::Kind::Stream;
        destination.Fifo = S_ISFIFO(status.st_mode);
    } else {
        Refuse(path, "it is " + FileKindName(status.st_mode));
    }
    return destination;
}

void CheckAccess(const std::string& path, const fs::path& file, int mode)
{
    if (::access(file.c_str(), mode) != 0)
        RefuseWithErrno(path);
}

// Writes all of text to descriptor, whatever the writes it takes; false with errno set when one
// fails.
bool WriteAll(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A file of the program's own beside target (target.xxxxxxxx), made exclusively so that nothing there
// is ever opened or replaced; its name in made. Its descriptor, or -1 with errno set.
int MakeOwnFile(const fs::path& target, std::string& made)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        made = target.string() + suffix;
        const int descriptor =
            ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// That target's folder takes a new file: one is made there and removed again. access() alone lets root
// through where no file can be made, as in /proc or /sys.
void CheckFolderTakesNewFile(const std::string& path, const fs::path& target)
{
    std::string made;
    const int descriptor = MakeOwnFile(target, made);
    if (descriptor < 0) {
        const int why = errno;
        Refuse(path, "no file can be made in folder " + target.parent_path().string() + ": " +
                   std::strerror(why));
    }
    ::close(descriptor);
    ::unlink(made.c_str());
}

}  // namespace

class OutputFileStream::Sink {
public:
    explicit Sink(std::string path) : path_(std::move(path)) { }
    virtual ~Sink() = default;
    virtual void Write(std::string_view text) = 0;
    virtual void Commit() = 0;

protected:
    const std::string path_;
};

namespace {

// An existing regular file, replaced whole at Commit.
class ReplacingSink final : public OutputFileStream::Sink {
public:
    ReplacingSink(std::string path, const fs::path& target)
        : Sink(std::move(path)), file_(QString::fromStdString(target.string()))
    {
        if (!file_.open(QIODevice::WriteOnly))
            Fail();
    }

    void Write(std::string_view text) override
    {
        const qint64 size = static_cast<qint64>(text.size());
        if (file_.write(text.data(), size) != size || !file_.flush())
            Fail();
    }

    void Commit() override
    {
        if (!file_.commit())
            Fail();
    }

private:
    [[noreturn]] void Fail() const { Refuse(path_, file_.errorString().toStdString()); }

    QSaveFile file_;
};

// A sink that writes straight to a descriptor of its own, closed when the sink goes.
class DescriptorSink : public OutputFileStream::Sink {
public:
    using Sink::Sink;
    ~DescriptorSink() override
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }

    void Write(std::string_view text) override
    {
        if (!WriteAll(descriptor_, text))
            RefuseWithErrno(path_);
    }

protected:
    // Closes the descriptor, raising when the close reports a failed write.
    void Close()
    {
        if (::close(std::exchange(descriptor_, -1)) != 0)
            RefuseWithErrno(path_);
    }

    int descriptor_ = -1;
};

// A FIFO or a device, written as it comes.
class DirectSink final : public DescriptorSink {
public:
    DirectSink(std::string path, const Destination& destination, OutputFileStream::Reader reader)
        : DescriptorSink(std::move(path))
    {
        // Opening a FIFO for writing waits for a reader; without one the open fails at once.
        const bool atOnce = destination.Fifo && reader == OutputFileStream::Reader::MustBeThere;
        descriptor_ =
            ::open(destination.Target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (atOnce ? O_NONBLOCK : 0));
        if (descriptor_ < 0 && errno == ENXIO)
            Refuse(path_, "no process reads this FIFO");
        if (descriptor_ < 0)
            RefuseWithErrno(path_);
        // Later writes wait for the reader as any writer's do.
        if (atOnce)
            ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
    }

    void Commit() override { Close(); }
};

// Where nothing is yet: a file of the program's own beside the name, made exclusively, that takes
// the name at Commit unless something took it meanwhile, and is removed when it does not.
class NewFileSink final : public DescriptorSink {
public:
    NewFileSink(std::string path, fs::path target)
        : DescriptorSink(std::move(path)), target_(std::move(target))
    {
        descriptor_ = MakeOwnFile(target_, temporary_);
        if (descriptor_ < 0)
            RefuseWithErrno(path_);
    }
    ~NewFileSink() override
    {
        if (!published_)
            ::unlink(temporary_.c_str());
    }

    void Commit() override
    {
        Close();
        // The name is taken only where it is still free; a file system without renameat2's
        // RENAME_NOREPLACE gets a hard link, which fails alike.
        int result = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            result = ::link(temporary_.c_str(), target_.c_str());
            if (result == 0)
                ::unlink(temporary_.c_str());
        }
        if (result != 0 && errno == EEXIST)
            Refuse(path_,
                   target_.string() + " was made by someone else during the run, and was left as it is");
        if (result != 0)
            RefuseWithErrno(path_);
        published_ = true;
    }

private:
    fs::path target_;
    std::string temporary_;
    bool published_ = false;
};

// A descriptor the process was given, written as it comes and left open: closing it is not the
// output's to do.
class GivenDescriptorSink final : public OutputFileStream::Sink {
public:
    GivenDescriptorSink(const std::string& path, int descriptor) : Sink(Named(path)), descriptor_(descriptor)
    {
    }

    void Write(std::string_view text) override
    {
        if (!WriteAll(descriptor_, text))
            RefuseWithErrno(path_);
    }

    void Commit() override { }

private:
    const int descriptor_;
};

// A live log: a new file at the name itself, each write in it as soon as it is made.
class LiveFileSink final : public DescriptorSink {
public:
    LiveFileSink(std::string path, const fs::path& target) : DescriptorSink(std::move(path))
    {
        descriptor_ =
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0666);
        if (descriptor_ < 0 && errno == EEXIST)
            RefuseExisting(path_);
        if (descriptor_ < 0)
            RefuseWithErrno(path_);
    }

    [[noreturn]] static void RefuseExisting(const std::string& path)
    {
        Refuse(path,
               "a file is there already; a log written as the run goes is a new file, never one "
               "written over: give another name or remove it");
    }

    void Commit() override { Close(); }
};

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)), descriptor_(NamedDescriptor(path_))
{
    struct stat status { };
    try {
        existed_ = ::lstat(FollowedPath(path_).c_str(), &status) == 0;
    } catch (const fs::filesystem_error&) {
        // A loop of links, which every writing refuses.
        existed_ = true;
    }
}

std::string OutputFile::Location() const
{
    return descriptor_ ? DescriptorPath(*descriptor_) : path_;
}

void OutputFile::CheckWritable() const
{
    if (descriptor_) {
        const std::string descriptor = "descriptor " + std::to_string(*descriptor_);
        const int flags = ::fcntl(*descriptor_, F_GETFL);
        if (flags < 0)
            Refuse(Named(path_), descriptor + " is not open");
        if ((flags & O_ACCMODE) == O_RDONLY)
            Refuse(Named(path_), descriptor + " is open for reading only");
        return;
    }
    const Destination destination = Examine(path_);
    if (destination.What == Destination::Kind::Stream) {
        CheckAccess(path_, destination.Target, W_OK);
        return;
    }
    if (destination.What == Destination::Kind::Regular)
        CheckAccess(path_, destination.Target, W_OK);
    // The new content is made beside the file, so its folder must take new files.
    CheckFolderTakesNewFile(path_, destination.Target);
}

void OutputFile::CheckWritableAsNewLog() const
{
    // A descriptor has no name of its own to be new under.
    if (!descriptor_ && Examine(path_).What == Destination::Kind::Regular)
        LiveFileSink::RefuseExisting(path_);
    CheckWritable();
}

void OutputFile::Write(std::string_view content) const
{
    OutputFileStream stream(*this, OutputFileStream::Reader::WaitFor);
    stream.Write(content);
    stream.Commit();
}

OutputFileStream::OutputFileStream(const OutputFile& file, Reader reader, Publish publish)
{
    if (const std::optional<int> descriptor = file.Descriptor()) {
        sink_ = std::make_unique<GivenDescriptorSink>(file.Path(), *descriptor);
        return;
    }
    const Destination destination = Examine(file.Path());
    if (publish == Publish::Live) {
        if (destination.What == Destination::Kind::Stream)
            sink_ = std::make_unique<DirectSink>(file.Path(), destination, reader);
        else
            sink_ = std::make_unique<LiveFileSink>(file.Path(), destination.Target);
        return;
    }
    if (!file.Existed()) {
        sink_ = std::make_unique<NewFileSink>(file.Path(), destination.Target);
        return;
    }
    switch (destination.What) {
    case Destination::Kind::Regular:
        sink_ = std::make_unique<ReplacingSink>(file.Path(), destination.Target);
        break;
    case Destination::Kind::Stream:
        sink_ = std::make_unique<DirectSink>(file.Path(), destination, reader);
        break;
    case Destination::Kind::Missing:
        sink_ = std::make_unique<NewFileSink>(file.Path(), destination.Target);
        break;
    }
}

OutputFileStream::~OutputFileStream() = default;

void OutputFileStream::Write(std::string_view text)
{
    sink_->Write(text);
}

void OutputFileStream::Commit()
{
    sink_->Commit();
}
