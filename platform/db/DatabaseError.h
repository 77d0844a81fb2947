#pragma once

#include "platform/Exception.h"

#include <string>
#include <vector>

// A failure reported by the database client: Firebird's own text, its primary error code and SQLSTATE.
// The text comes from the server's status vector, which never carries the password of a connection.
class EDatabaseError : public Exception {
public:
    // codes are every error code of the status vector, the primary one first; without them, the
    // primary one alone.
    explicit EDatabaseError(const std::string& message, long errorCode = 0, std::string sqlState = {},
                            std::vector<long> codes = {})
        : Exception(message), errorCode_(errorCode), sqlState_(std::move(sqlState)),
          codes_(codes.empty() && errorCode != 0 ? std::vector<long>{errorCode} : std::move(codes))
    {
    }

    long ErrorCode() const { return errorCode_; }
    const std::string& SqlState() const { return sqlState_; }
    // The primary code says only "Dynamic SQL Error" for a statement that cannot be prepared; the
    // codes after it say why.
    const std::vector<long>& Codes() const { return codes_; }

private:
    long errorCode_;
    std::string sqlState_;
    std::vector<long> codes_;
};

// Whether errorCode says that another transaction stood in the way: an update conflict, a deadlock,
// a lock conflict or a lock timeout.
bool IsConcurrencyConflict(long errorCode);

// Whether every later try of the same statement fails the same way, whatever other transactions do:
// a statement that cannot be prepared, an object it names that is not there, no permission.
bool WillRecur(const EDatabaseError& error);

// Whether the database is held by another process or server, or by another connection, which a drop
// or an exclusive open must wait out: it is a database, in use.
bool InUseElsewhere(const EDatabaseError& error);
