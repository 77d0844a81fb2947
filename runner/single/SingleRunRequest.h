#pragma once

#include "runner/load/LoadShape.h"
#include "runner/load/PayloadRequest.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/target/TargetCreation.h"
#include "runner/write/WritingMode.h"

#include <chrono>
#include <optional>
#include <string>

// What a single run is asked for, in the requests of the rooms that make it.
struct SingleRunRequest {
    TargetRequest Target;
    // A fresh database made at the target before the run; none for the one there.
    std::optional<TargetCreation> Creation;
    PayloadRequest Payload;
    LoadShape Load;
    WritingMode Writing;
    // The length of the interval log's intervals, and of their lines on standard error when
    // ReportIntervals.
    std::chrono::microseconds Interval{std::chrono::seconds(1)};
    bool ReportIntervals = false;
    // The engine's counters read around every N-th insert; 0 for only before and after the run.
    int EngineSampleEvery = 0;
    // Only the summaries on standard output: no header, no insert lines and no progress line.
    bool Quiet = false;
    // The window's report lines on standard output before the runner's summary: a line an insert
    // (unless Quiet) and the window's own summary lines.
    bool WindowLines = false;
    // The JSON is asked for, which holds the database's survey before and after the run, every row
    // counted.
    bool WritesJson = false;
    // Time the disk's own page writes before the run.
    bool DiskProbe = false;
    // Names the run in its JSON.
    std::string Label;
};
