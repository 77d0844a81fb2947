#include "platform/db/BoundedDetach.h"

#include "platform/db/DatabaseError.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace fbapi {

namespace {

// A detach flushes the database's page cache; with forced writes most pages are on disk already, so
// a healthy one ends well within this, also on a busy machine.
constexpr std::chrono::seconds DetachLimit{20};

// What the detaching thread and its caller share: whichever lets go last frees it.
struct PendingDetach {
    Ref<Firebird::IAttachment> attachment;
    std::string location;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    std::exception_ptr failure;
};

// The locations of the detaches left to their threads that have not returned yet, one entry each.
// Namespace-scope objects, built before main: they are destroyed only after the exit handler below,
// which is registered later, has run.
std::mutex abandonedMutex;
std::multiset<std::string> abandonedLocations;

bool AnyAbandoned()
{
    const std::lock_guard lock(abandonedMutex);
    return !abandonedLocations.empty();
}

// Runs first at exit, being registered after the client and its engine were loaded. The engine's
// shutdown, which runs after it, would wait for the stuck detach for ever: the process ends here.
void EndWithoutEngineShutdown(int status, void*)
{
    if (!AnyAbandoned())
        return;
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

void ArmExitHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { on_exit(EndWithoutEngineShutdown, nullptr); });
}

void Detach(const std::shared_ptr<PendingDetach>& pending)
{
    try {
        RaisingStatus status;
        pending->attachment.End([&](Firebird::IAttachment* attachment) { attachment->detach(&status); });
    } catch (...) {
        pending->failure = std::current_exception();
    }
    // After a failed detach the reference is still ours; its release also runs on this thread.
    pending->attachment.reset();
    {
        const std::lock_guard lock(pending->mutex);
        pending->done = true;
        if (pending->abandoned) {
            const std::lock_guard abandonedLock(abandonedMutex);
            abandonedLocations.erase(abandonedLocations.find(pending->location));
        }
    }
    pending->finished.notify_all();
}

}  // namespace

void DetachWithin(Ref<Firebird::IAttachment>& attachment, const std::string& location)
{
    const auto pending = std::make_shared<PendingDetach>();
    pending->attachment = std::move(attachment);
    pending->location = location;
    std::thread detaching;
    try {
        detaching = std::thread(Detach, pending);
    } catch (const std::system_error&) {
        // No thread to spare: the detach runs here, with no bound.
        Detach(pending);
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->finished.wait_for(lock, DetachLimit, [&] { return pending->done; })) {
        pending->abandoned = true;
        {
            const std::lock_guard abandonedLock(abandonedMutex);
            abandonedLocations.insert(location);
        }
        lock.unlock();
        detaching.detach();
        ArmExitHandler();
        throw EDatabaseError("The database engine has not ended the connection to " + location + " within " +
                             std::to_string(DetachLimit.count()) + " seconds; it is left to end on its own");
    }
    lock.unlock();
    if (detaching.joinable())
        detaching.join();
    if (pending->failure)
        std::rethrow_exception(pending->failure);
}

void RefuseWhileDetaching(const std::string& location)
{
    const std::lock_guard lock(abandonedMutex);
    if (abandonedLocations.contains(location))
        throw EDatabaseError("The database engine is still ending an earlier connection to " + location +
                             ", and a new one would wait for it");
}

}  // namespace fbapi
