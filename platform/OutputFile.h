#pragma once

#include "platform/Exception.h"

#include <string>
#include <string_view>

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
