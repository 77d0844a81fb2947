#include "platform/db/AttachmentParameters.h"

namespace fbapi {

namespace {

// A server that accepts the connection and then never answers would hold the caller for the
// client's default of three minutes; a server that answers at all does so well within this.
constexpr int ConnectTimeoutSeconds = 10;

}  // namespace

bool IsEmbeddedLocation(const std::string& location)
{
    return location.find(':') == std::string::npos;
}

void InsertAttachmentParameters(RaisingStatus& status, Firebird::IXpbBuilder* dpb,
                                const std::string& location, const std::string& user,
                                const std::string& password)
{
    dpb->insertString(&status, isc_dpb_user_name, user.c_str());
    dpb->insertString(&status, isc_dpb_password, password.c_str());
    dpb->insertInt(&status, isc_dpb_connect_timeout, ConnectTimeoutSeconds);
    if (IsEmbeddedLocation(location))
        dpb->insertString(&status, isc_dpb_config, "Providers = Engine12");
}

}  // namespace fbapi
