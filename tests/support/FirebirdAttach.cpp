/*
 * Attaches to a test database through Firebird's own provider, with user and password in a
 * parameter block; a database without a server also gets the embedded engine's configuration. The
 * provider and the block are released on return, while the attachment goes to the caller.
 */
#include "tests/support/FirebirdAttach.h"

#include "platform/db/ClientLibrary.h"
#include "tests/support/TestDatabase.h"

Firebird::IAttachment* AttachDirectly(const TestDatabase& database)
{
    fbapi::RaisingStatus status;
    fbapi::Disposable<Firebird::IXpbBuilder> dpb(
        fbapi::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(&status, isc_dpb_user_name, database.User().c_str());
    dpb->insertString(&status, isc_dpb_password, database.Password().c_str());
    if (database.Server().empty())
        dpb->insertString(&status, isc_dpb_config, EmbeddedEngineOnly());
    fbapi::Ref<Firebird::IProvider> provider(fbapi::Master()->getDispatcher());
    return provider->attachDatabase(&status, database.Location().c_str(), dpb->getBufferLength(&status),
                                    dpb->getBuffer(&status));
}
