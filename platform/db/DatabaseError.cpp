#include "platform/db/DatabaseError.h"

#include "platform/db/FirebirdApi.h"

bool IsConcurrencyConflict(long errorCode)
{
    switch (errorCode) {
    case isc_update_conflict:
    case isc_deadlock:
    case isc_lock_conflict:
    case isc_lock_timeout: return true;
    default: return false;
    }
}
