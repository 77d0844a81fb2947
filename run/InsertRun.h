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
    // A warm-up insert, which the summary lines leave out.
    bool WarmUp = false;
};

// What a run needs of the front that started it.
class InsertRunFront {
public:
    virtual void AppendReportLine(ReportLineKind kind, const std::string& line) = 0;
    // Whether the insert lines go anywhere: a front that drops them all spares the run their making.
    virtual bool WantsInsertLines() const { return true; }
    // The count shown to the user, read anew for each summary line.
    virtual std::int32_t ShownCount() const = 0;
    // Tested after each insert's line, as the window tests its Stop flag.
    virtual bool StopRequested() const = 0;

    // The connection has just been opened, before the wait: a front may ask the database about
    // itself here, outside every timed span.
    virtual void Connected() { }
    // The wait between the connection and the first insert: a second, delivering window messages.
    virtual void WaitToStart();
    // How many inserts to make at most, read once after the wait: the shown count.
    virtual std::int32_t InsertCount() const { return ShownCount(); }
    // Whether the insert about to be made is a warm-up one; read before each insert.
    virtual bool WarmingUp() const { return false; }
    // Called before each insert call, outside its timed span.
    virtual void InsertStarting() { }
    // Called after each insert call, outside its timed span and before its line.
    virtual void InsertMeasured(const InsertMeasurement& /*measurement*/) { }
    // Between one insert and the next, unless a stop was asked for: the window delivers its messages
    // and sleeps 1 ms.
    virtual void Pace();
    // Tested after the pace: whether a stop asked for during it ends the series before the next
    // insert. The window's Stop ends the series only after it.
    virtual bool StopRequestedDuringPace() const { return false; }
    // The inserts are over and the connection still open, outside every timed span.
    virtual void Disconnecting() { }

protected:
    ~InsertRunFront() = default;
};

// One run through module, each row carrying payload: opens the connection (logging a failure and
// returning False at once), waits as the front says, inserts up to the front's count with the front's
// pace after each insert, closes the connection and writes the end line and the three summary lines,
// which count from the first insert that is not warm-up. The caller clears its own stop request first.
bool RunInserts(TDM_BlobBDE& module, InsertRunFront& front, const InsertPayload& payload);
