#pragma once

#include "platform/Exception.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// An output that cannot be written; the message names the file and says why.
class OutputFileError : public Exception {
public:
    using Exception::Exception;
};

// A file that the program writes a result to, whole or not at all. A path that names an open
// descriptor of the process (NamedDescriptor: "-", /dev/stdout, /dev/fd/N) is written to that
// descriptor as a stream and left open. Any other path's symbolic links are followed first
// (FollowedPath), dangling ones included, and what they lead to decides:
// - an existing regular file gets a complete new content through a temporary file beside it that
//   replaces it only at the end, so that a program that dies, a full disk or a failed write never
//   leaves it empty or cut short;
// - where nothing was when the OutputFile was made, the content is made in a file of its own beside
//   it (O_CREAT|O_EXCL|O_NOFOLLOW) that takes the name at the end only if nothing has taken it
//   meanwhile: a file that someone else made there during the run is left as it is;
// - a FIFO or a character device (/dev/null, /dev/tty) is written directly, each write checked:
//   replacing it would turn it into a regular file;
// - anything else (a folder, a socket, a block device) is refused.
class OutputFile {
public:
    explicit OutputFile(std::string path);

    const std::string& Path() const { return path_; }
    // The descriptor the path names, written to as a stream; none for a file.
    std::optional<int> Descriptor() const { return descriptor_; }
    // A path that leads where the output is written, for telling which file that is.
    std::string Location() const;

    // Raises OutputFileError when the file could not be written: a descriptor that is not open for
    // writing; what the path leads to is refused or closed to us; or a file to be made in its folder,
    // which a temporary file made there and removed again proves, cannot be. Opens nothing at the
    // path itself, so that a FIFO is not waited on and what is there is never touched.
    void CheckWritable() const;

    // Writes content as the file's whole content; raises OutputFileError when that fails, leaving an
    // existing regular file as it was. A FIFO is waited on until a reader opens it.
    void Write(std::string_view content) const;

    // The same for a log written under its own name as it goes (OutputFileStream's Live), which
    // must be a new file: a regular file already there is refused too. A descriptor is written as it
    // comes, a log or not.
    void CheckWritableAsNewLog() const;

    // Whether anything was at the path, its links followed, when this was made.
    bool Existed() const { return existed_; }

private:
    std::string path_;
    std::optional<int> descriptor_;
    bool existed_ = false;
};

// An output file written bit by bit while the program goes, on the same terms as OutputFile: each
// write reaches the disk at once, in the file of its own that takes the output's place only at
// Commit, or in a FIFO, a device or a descriptor directly, where a reader follows it as it comes. A
// Live one is a log instead: a new file under its own name from the start (O_CREAT|O_EXCL|O_NOFOLLOW
// where its links lead), so that tail -f follows it and a program killed midway leaves every whole
// write in it; a file already there is refused, never replaced or added to.
class OutputFileStream {
public:
    // How a FIFO is opened: waiting for its reader, or refused at once when it has none.
    enum class Reader { WaitFor, MustBeThere };
    enum class Publish { AtCommit, Live };

    // Raises OutputFileError when the file cannot be opened.
    explicit OutputFileStream(const OutputFile& file, Reader reader = Reader::MustBeThere,
                              Publish publish = Publish::AtCommit);
    ~OutputFileStream();
    OutputFileStream(const OutputFileStream&) = delete;
    OutputFileStream& operator=(const OutputFileStream&) = delete;

    // Each raises OutputFileError when the writing fails; a regular file is then left as it was.
    void Write(std::string_view text);
    void Commit();

    class Sink;

private:
    std::unique_ptr<Sink> sink_;
};
