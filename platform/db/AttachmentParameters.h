#pragma once

// Private to platform/db: the parameters that every attachment of ours carries.

#include "platform/db/FirebirdApi.h"

#include <string>

namespace fbapi {

// Whether location names a file for the embedded engine: it has no host part.
bool IsEmbeddedLocation(const std::string& location);

// Adds the user, the password and the connect timeout to dpb, and for an embedded location the
// engine as the only provider. Left to itself, the client would try a file that the engine cannot
// open again through whatever server listens on localhost, handing it the user and password: a run
// would then measure another path than the one named.
void InsertAttachmentParameters(RaisingStatus& status, Firebird::IXpbBuilder* dpb,
                                const std::string& location, const std::string& user,
                                const std::string& password);

}  // namespace fbapi
