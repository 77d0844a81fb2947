#pragma once

#include <stdexcept>
#include <string>

// The common failure kind: every failure raised by the data-access layer, by streams and by the
// program itself derives from it and carries a message text for the user.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) { }
    std::string Message() const { return what(); }
};

// A value taken as a kind it is not of.
class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception("Invalid class typecast") { }
};

// The text of the exception being handled, for a user to read: the message of ours and of every
// standard exception, "Unknown error" for anything else. Only for use inside a catch block.
std::string CurrentExceptionText();
