/*
 * Points standard output and standard error at one unlinked temporary file, reads it back on
 * request, and at destruction restores both streams before replaying the text.
 */
#include "tests/reliability/OutputCapture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

OutputCapture::OutputCapture()
{
    char name[] = "/tmp/blob-output-XXXXXX";
    file_ = ::mkstemp(name);
    if (file_ < 0)
        throw std::runtime_error("mkstemp failed");
    ::unlink(name);
    // Text still buffered from before the capture must leave through the old descriptors, or it
    // would land in the file.
    std::fflush(stdout);
    std::fflush(stderr);
    savedOutput_ = ::dup(STDOUT_FILENO);
    savedError_ = ::dup(STDERR_FILENO);
    ::dup2(file_, STDOUT_FILENO);
    ::dup2(file_, STDERR_FILENO);
}

OutputCapture::~OutputCapture()
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOutput_, STDOUT_FILENO);
    ::dup2(savedError_, STDERR_FILENO);
    ::close(savedOutput_);
    ::close(savedError_);
    const std::string text = Text();
    if (!text.empty())
        std::fprintf(stderr, "--- output of the code under test ---\n%s\n---\n", text.c_str());
    ::close(file_);
}

std::string OutputCapture::Text() const
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::string text;
    char buffer[4096];
    for (off_t offset = 0;;) {
        // pread leaves the file offset, which the duplicated descriptors share, where it is, so
        // later output still lands after the earlier text.
        const ssize_t count = ::pread(file_, buffer, sizeof buffer, offset);
        if (count <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
}
