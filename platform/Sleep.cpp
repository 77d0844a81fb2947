#include "platform/Sleep.h"

#include <sys/prctl.h>

#include <chrono>
#include <thread>

namespace {

// The kernel lets a thread's sleep overrun by its timer slack, 50 µs unless asked otherwise: a twentieth
// of the window's 1 ms pause after every insert. Each thread that sleeps asks for the least once.
void AskForTheLeastTimerSlack()
{
    thread_local const bool asked = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    static_cast<void>(asked);
}

}  // namespace

void Sleep(std::uint32_t milliseconds)
{
    AskForTheLeastTimerSlack();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
