#pragma once

#include <functional>
#include <utility>

// Runs body, the work of an event handler. An exception that leaves it is shown in an error box
// captioned with the program's title (its message, or "Unknown error") and the program goes on: one
// that unwound into Qt's own frames would end the program.
void RunEventHandler(const std::function<void()>& body);

// handler, which takes no arguments, wrapped for a signal connection, so that every handler of a
// window goes through RunEventHandler.
template <class Handler>
auto EventHandler(Handler handler)
{
    return [handler = std::move(handler)] { RunEventHandler(handler); };
}
