#pragma once

#include "platform/Exception.h"

#include <string>

// A failure reported by the database client: Firebird's own text, its primary error code and SQLSTATE.
// The text comes from the server's status vector, which never carries the password of a connection.
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const std::string& message, long errorCode = 0, std::string sqlState = {})
        : Exception(message), errorCode_(errorCode), sqlState_(std::move(sqlState))
    {
    }

    long ErrorCode() const { return errorCode_; }
    const std::string& SqlState() const { return sqlState_; }

private:
    long errorCode_;
    std::string sqlState_;
};

// Whether errorCode says that another transaction stood in the way: an update conflict, a deadlock,
// a lock conflict or a lock timeout.
bool IsConcurrencyConflict(long errorCode);
