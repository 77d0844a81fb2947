#include "platform/EInOutError.h"

#include <cerrno>

namespace {

std::string GenericText(int errorCode)
{
    return "I/O error " + std::to_string(errorCode);
}

std::string TextFor(int errorCode)
{
    switch (errorCode) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return GenericText(errorCode);
    }
}

}  // namespace

EInOutError::EInOutError(int errorCode) : EInOutError(errorCode, TextFor(errorCode))
{
}

EInOutError::EInOutError(int errorCode, const std::string& message)
    : Exception(message), errorCode_(errorCode)
{
}

EInOutError EInOutError::FromErrno(int errnoValue)
{
    switch (errnoValue) {
    // Creating a file fails with these when a folder of its path is missing or the path is malformed.
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: return EInOutError(3);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return EInOutError(5);
    case EMFILE:
    case ENFILE: return EInOutError(4);
    case ENOSPC:
    case EDQUOT: return EInOutError(101);
    // flock reports a lock that another writer holds this way.
    case EWOULDBLOCK: return EInOutError(SharingViolation);
    default:
        // An unmapped errno may share its value with an entry of the table (EIO is 5); the table's
        // text would misname it, so it gets the generic one.
        return EInOutError(errnoValue, GenericText(errnoValue));
    }
}
