#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// The Firebird that a test runs on. The test command runs the Firebird layer's and the runner's main
// tests once more on each installed runtime, with FIREBIRD and LD_LIBRARY_PATH set for it (so that
// the test's own connections use it too) and BLOB_TEST_ENGINE naming its major version; otherwise
// it is the system's Firebird 3.
struct EngineUnderTest {
    int Major = 3;

    bool System() const { return Major == 3; }
    // What the runner is given to run on it.
    std::vector<std::string> RunnerArguments() const
    {
        return System() ? std::vector<std::string>{}
                        : std::vector<std::string>{"--engine", std::to_string(Major)};
    }
    // The on-disk structure of the databases it makes.
    std::string Ods() const { return Major == 3 ? "12.0" : Major == 4 ? "13.0" : "13.1"; }
    // Firebird 3 makes no page above 16384.
    int LargestPageSize() const { return Major == 3 ? 16384 : 32768; }
};

inline EngineUnderTest TheEngineUnderTest()
{
    const char* major = std::getenv("BLOB_TEST_ENGINE");
    return {major ? std::atoi(major) : 3};
}
