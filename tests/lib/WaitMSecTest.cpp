/*
 * Checks how long WaitMSec waits and how often it pumps messages meanwhile. Two tests replace the
 * tick counter with scripted readings, so the number of pumps and readings is exact; the last one
 * runs on the real counter. The hook that counts pumps is in place for each test.
 */
#include "lib/LIB_VIRNO_UTILS.h"

#include "platform/Application.h"
#include "platform/TickCount.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

namespace {

// Scripts the tick counter's readings and counts the message pumps of a wait.
class WaitMSecTest : public testing::Test {
protected:
    void SetUp() override
    {
        Application::SetProcessMessagesHookForTesting([this] {
            ++pumps_;
            if (onPump_)
                onPump_();
        });
    }

    void TearDown() override
    {
        // Both hooks capture this, so they must be gone before the fixture is destroyed.
        SetTickCountForTesting({});
        Application::SetProcessMessagesHookForTesting({});
    }

    // Each reading takes the next value; the last one repeats.
    void Script(std::vector<std::uint32_t> readings)
    {
        readings_ = std::move(readings);
        SetTickCountForTesting([this] {
            // next_ goes on counting past the end of the script, so a reading too many still shows
            // in it.
            const std::uint32_t reading = readings_[std::min(next_, readings_.size() - 1)];
            ++next_;
            return reading;
        });
    }

    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it.
    int argc_ = 1;
    char name_[9] = "waittest";
    char* argv_[1] = {name_};
    QCoreApplication application_{argc_, argv_};
    std::vector<std::uint32_t> readings_;
    std::size_t next_ = 0;
    int pumps_ = 0;
    std::function<void()> onPump_;
};

TEST_F(WaitMSecTest, ReturnsAtTheFirstCheckThatShowsStrictlyMoreThanTheTimeGiven)
{
    struct Case {
        const char* name;
        std::uint32_t msec;
        std::vector<std::uint32_t> readings;  // the first is the start reading
        int pumps;
    };
    // In the first case the start is 500: 500, 900 and 1500 give 0, 400 and 1000 ms, none above
    // 1000, so each is followed by a pump, and 1501 ends the wait. Across the wrap, 0x2E8 is 744 +
    // 256 = 1000 ms after 0xFFFFFF00 and still waits; 0x2E9 makes 1001.
    const Case cases[] = {
        {"1000 ms", 1000, {500, 500, 900, 1500, 1501}, 3},
        {"0 ms, counter still", 0, {7, 7, 7, 8}, 2},
        {"0 ms, counter moved before the first check", 0, {7, 8}, 0},
        {"across the wrap", 1000, {0xFFFFFF00u, 0xFFFFFFFFu, 0x000002E8u, 0x000002E9u}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        next_ = 0;
        pumps_ = 0;
        Script(c.readings);
        WaitMSec(c.msec);
        EXPECT_EQ(pumps_, c.pumps);
        EXPECT_EQ(next_, c.readings.size());
    }
}

TEST_F(WaitMSecTest, AQuitRequestDuringTheWaitNeitherShortensNorEndsIt)
{
    Script({0, 0, 0, 0, 1001});
    // Runs at each of the three pumps, so the request is already there at every later check.
    onPump_ = [] { Application::Terminate(); };
    WaitMSec(1000);
    EXPECT_EQ(pumps_, 3);
    EXPECT_EQ(next_, readings_.size());
}

TEST_F(WaitMSecTest, WaitsAtLeastTheTimeGivenOnTheRealCounter)
{
    const std::uint32_t start = GetTickCount();
    WaitMSec(30);
    // Unsigned subtraction gives the right difference even if the counter wraps during the wait.
    EXPECT_GT(static_cast<std::uint32_t>(GetTickCount() - start), 30u);
    EXPECT_GE(pumps_, 1);
}

}  // namespace
