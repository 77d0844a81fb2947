#include "platform/db/Attachment.h"

#include "platform/db/ClientLibrary.h"

namespace fbapi {

namespace {

// A server that accepts the connection and then never answers would hold the caller for the
// client's default of three minutes; a server that answers at all does so well within this.
constexpr int ConnectTimeoutSeconds = 10;

// The user, the password and the connect timeout, and for a location without a host part the
// embedded engine as the only provider. Left to itself, the client would try a file that the engine
// cannot open again through whatever server listens on localhost, handing it the user and password:
// a run would then measure another path than the one named.
template <class Connect>
Ref<Firebird::IAttachment> Connected(const std::string& location, const std::string& user,
                                     const std::string& password, const ParameterAdder& addOwn,
                                     Connect&& connect)
{
    RaisingStatus status;
    Disposable<Firebird::IXpbBuilder> dpb(
        Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(&status, isc_dpb_user_name, user.c_str());
    dpb->insertString(&status, isc_dpb_password, password.c_str());
    dpb->insertInt(&status, isc_dpb_connect_timeout, ConnectTimeoutSeconds);
    if (location.find(':') == std::string::npos)
        dpb->insertString(&status, isc_dpb_config, EmbeddedEngineOnly());
    if (addOwn)
        addOwn(status, dpb.get());
    Ref<Firebird::IProvider> provider(Master()->getDispatcher());
    return Ref<Firebird::IAttachment>(
        connect(provider.get(), status, dpb->getBufferLength(&status), dpb->getBuffer(&status)));
}

}  // namespace

Ref<Firebird::IAttachment> AttachDatabase(const std::string& location, const std::string& user,
                                          const std::string& password)
{
    return Connected(
        location, user, password, {},
        [&](Firebird::IProvider* provider, RaisingStatus& status, unsigned length, const unsigned char* dpb) {
            return provider->attachDatabase(&status, location.c_str(), length, dpb);
        });
}

Ref<Firebird::IAttachment> CreateAndAttachDatabase(const std::string& location, const std::string& user,
                                                   const std::string& password,
                                                   const ParameterAdder& addCreation)
{
    return Connected(
        location, user, password, addCreation,
        [&](Firebird::IProvider* provider, RaisingStatus& status, unsigned length, const unsigned char* dpb) {
            return provider->createDatabase(&status, location.c_str(), length, dpb);
        });
}

}  // namespace fbapi
