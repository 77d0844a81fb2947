#include "platform/db/DatabaseError.h"

#include "platform/db/FirebirdApi.h"

#include <algorithm>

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

namespace {

// The codes that Firebird 3, 4 and 5 put in the status vector of a failure that the next try meets
// again. A statement that cannot be prepared comes as isc_dsql_error followed by its cause; a
// missing generator as isc_invalid_blr followed by isc_gennotdef; no permission as isc_no_priv.
bool RecurringCode(long code)
{
    switch (code) {
    // The statement names a table, column, procedure, function or domain that is not there.
    case isc_dsql_relation_err:
    case isc_dsql_field_err:
    case isc_dsql_procedure_err:
    case isc_dsql_function_err:
    case isc_dsql_domain_err:
    // The statement cannot be parsed.
    case isc_dsql_token_unk_err:
    case isc_dsql_command_err:
    // An object that the statement or a trigger uses is not defined.
    case isc_gennotdef:
    case isc_relnotdef:
    case isc_fldnotdef:
    case isc_prcnotdef:
    case isc_funnotdef:
    // The user may not do it, or nobody may write to the database.
    case isc_no_priv:
    case isc_read_only_database: return true;
    default: return false;
    }
}

}  // namespace

bool WillRecur(const EDatabaseError& error)
{
    return std::ranges::any_of(error.Codes(), RecurringCode);
}

bool InUseElsewhere(const EDatabaseError& error)
{
    return std::ranges::any_of(error.Codes(), [](long code) {
        return code == isc_already_opened || code == isc_obj_in_use || code == isc_lock_timeout;
    });
}
