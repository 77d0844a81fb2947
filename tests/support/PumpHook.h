#pragma once

#include "platform/Application.h"

#include <functional>
#include <utility>

// Runs an action at the start of every message pump while it lives, so that a test can act as a user
// between two steps of a run; the action is given the pump's number, counted from 1.
class PumpHook {
public:
    explicit PumpHook(std::function<void(int)> action)
    {
        Application::SetProcessMessagesHookForTesting(
            [action = std::move(action), pumps = 0]() mutable { action(++pumps); });
    }
    ~PumpHook() { Application::SetProcessMessagesHookForTesting({}); }
    PumpHook(const PumpHook&) = delete;
    PumpHook& operator=(const PumpHook&) = delete;
};
