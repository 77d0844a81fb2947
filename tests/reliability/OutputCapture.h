#pragma once

#include <string>

// Sends everything the process writes to standard output and standard error into a file of its own
// while it lives, so that a test can read what the code under test printed there. The text goes on
// to the real standard error when the capture ends, so that nothing is lost from the test's output.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // What was written to either stream so far.
    std::string Text() const;

private:
    int file_;
    int savedOutput_;
    int savedError_;
};
