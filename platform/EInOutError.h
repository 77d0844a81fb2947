#pragma once

#include "platform/Exception.h"

#include <string>

// The input/output error: a failed file operation, carrying an error number and the text chosen by it.
class EInOutError : public Exception {
public:
    // The number another writer's lock on the file gives.
    static constexpr int SharingViolation = 32;

    explicit EInOutError(int errorCode);

    // The failure of an open, create, write or close that set errnoValue, mapped onto the numbers of
    // the error table; an errno without an entry keeps its own number.
    static EInOutError FromErrno(int errnoValue);

    int ErrorCode() const { return errorCode_; }

private:
    EInOutError(int errorCode, const std::string& message);

    int errorCode_;
};
