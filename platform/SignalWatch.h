#pragma once

#include <functional>

// Takes SIGINT, SIGTERM and SIGHUP away from whatever else would handle them. Firebird's client
// installs its own handler for the first two at the first connection, and when it fires it shuts the
// engine down mid-run and leaves the process alive with every later connection refused. The watch
// blocks the three signals in the thread that makes it, so that every thread started later inherits
// the block, and takes them with sigwait in a thread of its own: no database call is ever interrupted.
// Make it first thing in main, before any other thread exists.
class SignalWatch {
public:
    // Called on the watch's thread with the first signal's number; a second signal ends the process
    // at once, as that signal would by default.
    explicit SignalWatch(std::function<void(int signal)> onFirstSignal);
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // The first signal taken, 0 while none came.
    static int Received();

    // Ends the process as signal's default action does, so that its parent sees it killed by signal,
    // after the last action, if one is set.
    [[noreturn]] static void EndProcessBy(int signal);

    // What must be done even when a signal ends the process at once, such as removing files that only
    // this process made and needs; it runs on the watch's thread while other threads go on, so it
    // touches only what it owns. Replaces the one set before; an empty function clears it.
    static void SetLastAction(std::function<void()> action);
};
