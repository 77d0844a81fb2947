#pragma once

// Private to platform/db: the one way our connections to a database are made.

#include "platform/db/FirebirdApi.h"

#include <functional>
#include <string>

namespace fbapi {

// Adds parameters of a caller's own to a parameter block.
using ParameterAdder = std::function<void(RaisingStatus& status, Firebird::IXpbBuilder* dpb)>;

// Attaches to the database at location (a file path for the embedded engine, host[/port]:path for a
// server) as user; raises EDatabaseError with Firebird's text when that fails.
Ref<Firebird::IAttachment> AttachDatabase(const std::string& location, const std::string& user,
                                          const std::string& password);

// Creates a database at location as user, with the parameters that addCreation adds, and attaches to
// it; raises EDatabaseError with Firebird's text when the engine refuses.
Ref<Firebird::IAttachment> CreateAndAttachDatabase(const std::string& location, const std::string& user,
                                                   const std::string& password,
                                                   const ParameterAdder& addCreation);

}  // namespace fbapi
