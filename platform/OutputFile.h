#pragma once

#include "platform/Exception.h"

#include <memory>
#include <string>
#include <string_view>

class QFileDevice;

// An output that cannot be written; the message names the file and says why.
class OutputFileError : public Exception {
public:
    using Exception::Exception;
};

// A file that the program writes a result to, whole or not at all. A regular file, or one that does
// not exist yet, gets a complete new content through a temporary file beside it that replaces it
// only at the end (symbolic links are followed), so that a program that dies, a full disk or a
// failed write never leaves it empty or cut short. Any other existing file (a FIFO, a device,
// /dev/stdout) is written directly, each write checked: replacing it would turn a device into a
// regular file.
class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) { }

    const std::string& Path() const { return path_; }

    // Raises OutputFileError when the file could not be written: its folder is missing or closed to
    // us, or the name is a folder's. Opens nothing, so that a FIFO is not waited on.
    void CheckWritable() const;

    // Writes content as the file's whole content; raises OutputFileError when that fails, leaving an
    // existing regular file as it was.
    void Write(std::string_view content) const;

private:
    std::string path_;
};

// An output file written bit by bit while the program goes, on the same terms as OutputFile: each
// write reaches the disk at once, in the temporary file that replaces a regular file only at Commit,
// or in a FIFO or device directly, where a reader follows it as it comes.
class OutputFileStream {
public:
    // Raises OutputFileError when the file cannot be opened.
    explicit OutputFileStream(const OutputFile& file);
    ~OutputFileStream();
    OutputFileStream(const OutputFileStream&) = delete;
    OutputFileStream& operator=(const OutputFileStream&) = delete;

    // Each raises OutputFileError when the writing fails; a regular file is then left as it was.
    void Write(std::string_view text);
    void Commit();

private:
    [[noreturn]] void Fail() const;

    std::string path_;
    std::unique_ptr<QFileDevice> file_;
};
