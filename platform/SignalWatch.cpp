#include "platform/SignalWatch.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

std::atomic<int> received{0};

std::mutex lastActionMutex;
std::function<void()> lastAction;

sigset_t WatchedSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

SignalWatch::SignalWatch(std::function<void(int signal)> onFirstSignal)
{
    const sigset_t signals = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Never joined: it waits for signals until the process ends.
    std::thread([signals, onFirstSignal = std::move(onFirstSignal)] {
        int number = 0;
        while (sigwait(&signals, &number) == 0) {
            int none = 0;
            if (received.compare_exchange_strong(none, number))
                onFirstSignal(number);
            else
                EndProcessBy(number);
        }
    }).detach();
}

int SignalWatch::Received()
{
    return received.load();
}

void SignalWatch::SetLastAction(std::function<void()> action)
{
    const std::lock_guard lock(lastActionMutex);
    lastAction = std::move(action);
}

void SignalWatch::EndProcessBy(int signal)
{
    {
        const std::lock_guard lock(lastActionMutex);
        if (lastAction)
            lastAction();
    }
    // Firebird's client installed handlers of its own with sigaction; the default comes back the same way.
    struct sigaction byDefault { };
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // The signal is blocked in every thread; unblocked in this one, it is delivered here at once.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}
