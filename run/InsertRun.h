#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class InsertPayload;
class TDM_BlobBDE;

// The timed series of inserts behind the Start button, written once for every front that shows it:
// the window and the command-line runner. The run itself decides nothing about where its lines go,
// where the count comes from or how Stop is asked for; its front does.

enum class ReportLineKind { Insert, Failure, End, Summary };

enum class InsertResult {
    Inserted,
    // InsertBlob returned False: the row was rolled back after its message.
    RolledBack,
    // The call raised; it ends the series.
    Raised,
};

// One InsertBlob call as the run saw it.
struct InsertMeasurement {
    std::int32_t Index;
    InsertResult Result;
    // The report's figure, from the tick counter around the call; none when the call raised, since
    // the run then reads the counter no more.
    std::optional<std::uint32_t> ElapsedMSec;
    // The steady clock just inside the tick readings, for fronts that want finer figures.
    std::chrono::steady_clock::time_point Started;
    std::chrono::steady_clock::time_point Ended;
    // Why a call raised: the text of the failure that ended the series, which the window never shows.
    std::string Failure;
};

// What a run needs of the front that started it.
class InsertRunFront {
public:
    virtual void AppendReportLine(ReportLineKind kind, const std::string& line) = 0;
    // The count shown to the user; the run reads it once for the number of inserts and anew for each
    // summary line.
    virtual std::int32_t ShownCount() const = 0;
    // Tested after each insert's line, as the window tests its Stop flag.
    virtual bool StopRequested() const = 0;

    // The connection has just been opened, before the one-second wait: a front may ask the database
    // about itself here, outside every timed span.
    virtual void Connected() { }
    // Called before each insert call, outside its timed span.
    virtual void InsertStarting() { }
    // Called after each insert call, outside its timed span and before its line.
    virtual void InsertMeasured(const InsertMeasurement& /*measurement*/) { }

protected:
    ~InsertRunFront() = default;
};

// One run through module, each row carrying payload: opens the connection
// (logging a failure and returning False at once), waits a second while pumping messages, inserts
// up to the front's count with the pump and a 1 ms sleep after each insert, closes the connection and
// writes the end line and the three summary lines. The caller clears its own stop request first.
bool RunInserts(TDM_BlobBDE& module, InsertRunFront& front, const InsertPayload& payload);
