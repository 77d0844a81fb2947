#pragma once

#include <functional>

// A calendar date and a time of day on the local clock, to the second.
struct LocalDateTime {
    int Year, Month, Day, Hour, Minute, Second;
};

// The local date and time now.
LocalDateTime Now();

// Makes Now() return what clock returns, so that tests can choose the moment; an empty function
// restores the system clock.
void SetLocalClockForTesting(std::function<LocalDateTime()> clock);
