#pragma once

// Disconnecting without waiting for ever; private to platform/db.
//
// Firebird's engine can stop inside a detach for good. The embedded 3.0 engine does so after a
// statement failed on a damaged pointer page ("database file appears corrupt (bad pointer page)"):
// that statement leaves the page's latch held, and the detach of the database's last connection,
// flushing the page cache, waits for that latch. Nothing reaches it there: cancelOperation answers
// that the connection is being shut down, the providers' shutdown waits for the same latch, and so
// does the engine's own shutdown when the process exits.

#include "platform/db/FirebirdApi.h"

#include <string>

namespace fbapi {

// Detaches the attachment of the connection to location on a thread of its own and waits for that
// for at most 20 seconds; the handle is empty afterwards in any case. A detach that fails raises its
// EDatabaseError here. One that has not returned by then is left to its thread, and an
// EDatabaseError says so. From then on, for as long as that detach has not returned:
// - RefuseWhileDetaching(location) raises: a new connection to the database would wait for it too;
// - the process, when it exits, ends right after flushing the standard streams, with the status
//   given to exit but without the engine's own shutdown, which would wait for ever.
void DetachWithin(Ref<Firebird::IAttachment>& attachment, const std::string& location);

// Raises an EDatabaseError while a detach from location is left to its thread and still running.
void RefuseWhileDetaching(const std::string& location);

}  // namespace fbapi
