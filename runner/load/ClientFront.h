#pragma once

#include "datamodules/DModule_BlobBDE.h"
#include "platform/db/EngineCounters.h"
#include "run/InsertRecord.h"
#include "run/InsertRun.h"
#include "runner/load/ClientProgress.h"
#include "runner/load/PoolOutputs.h"
#include "runner/target/ServerFacts.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class ClientPacing;
class IntervalTally;
class StartLine;
struct UnitSteps;

// The command-line runner's side of a run: the report lines go out as they come, the count is the
// command line's, and stop is the flag that Ctrl+C sets. It keeps a record of every insert call, with
// its steps from the data module, and the database's facts read right after the connection opened.
// As one client of several, it takes its wait, its pace and its end from the load shape instead of
// the window's.
class ClientFront final : public InsertRunFront {
public:
    // The runner's own writer stops a client at a failure that every later transaction would meet
    // too, and after this many failed transactions in a row: update conflicts and lock timeouts,
    // which pass once the other transaction ends, are left out of the count.
    static constexpr std::int32_t MaxFailedInRow = 100;

    // The client's own place in its pool; what it shares with the pool's other clients comes in
    // PoolOutputs.
    struct Settings {
        std::int32_t Count = 0;
        // A client of a run of several: its number from 0, its pace, where it waits for the others,
        // and the tally of intervals it adds to. Without Pacing and Start, the front waits and paces
        // as the window does.
        int Client = 0;
        // Failures then name the client, and it leaves out the report lines and the progress line.
        bool OneOfSeveral = false;
        ClientPacing* Pacing = nullptr;
        StartLine* Start = nullptr;
        IntervalTally* Intervals = nullptr;
        // The rows of a commit unit of the runner's own writer; Count still counts rows, while the
        // pacing's counts and rate are in units. 1 with the window's insert.
        std::int32_t RowsPerUnit = 1;
        // Rows of warm-up by count, which its last unit may hold fewer of, as the count's; 0 for a
        // warm-up by time, or none.
        std::int32_t WarmupRows = 0;
    };

    // Observes module's inserts for as long as it lives, as does outputs.
    ClientFront(TDM_BlobBDE& module, const std::atomic<bool>& stop, const PoolOutputs& outputs,
                Settings settings);
    ~ClientFront();
    ClientFront(const ClientFront&) = delete;
    ClientFront& operator=(const ClientFront&) = delete;

    void AppendReportLine(ReportLineKind kind, const std::string& line) override;
    bool WantsInsertLines() const override { return report_ && !outputs_.Quiet; }
    std::int32_t ShownCount() const override;
    bool StopRequested() const override;
    void Connected() override;
    void WaitToStart() override;
    std::int32_t InsertCount() const override;
    bool WarmingUp() const override;
    void InsertStarting() override;
    void InsertMeasured(const InsertMeasurement& measurement) override;
    void Pace() override;
    // A long pause or a rate's wait is cut short by a stop request, and no insert follows it; without
    // a load's pacing the front paces as the window does, and stops as it does.
    bool StopRequestedDuringPace() const override { return settings_.Pacing && stop_.load(); }
    void Disconnecting() override;

    // For the runner's own writer, in place of InsertMeasured: the rows that the next unit holds (the
    // last one of a count may be shorter), and the unit as measured with its steps.
    std::int32_t RowsOfNextUnit(bool warmUp) const;
    void UnitMeasured(const InsertMeasurement& measurement, const UnitSteps& steps);

    const std::vector<InsertRecord>& Records() const { return records_; }
    // The records, moved out once the run is over; in an experiment's cell, those not handed over to
    // its gate.
    std::vector<InsertRecord> TakeRecords() { return std::move(records_); }
    // The end line and the three summary lines of the run.
    const std::vector<std::string>& SummaryLines() const { return summaryLines_; }
    // None when the database could not be asked; FactsError then says why.
    const std::optional<ServerFacts>& Facts() const { return facts_; }
    const std::string& FactsError() const { return factsError_; }
    // The engine's counters just before the first insert and just after the last; none where they
    // could not be read. Their pages are the whole database's, their inserts the connection's.
    const std::optional<TEngineCounters>& CountersAtStart() const { return countersBefore_; }
    const std::optional<TEngineCounters>& CountersAtEnd() const { return countersAfter_; }
    // In an experiment's cell, the counters at the gate of each block that the client reached, read
    // before it waited there; none where they could not be read.
    const std::vector<std::optional<TEngineCounters>>& CountersAtBlocks() const { return blockCounters_; }
    // The readings between the two, and what one reading itself shows in the counters.
    std::int64_t CounterReadings() const { return readingsBetween_; }
    const TEngineCounters& SampleCost() const { return sampleCost_; }

private:
    void WipeProgress();
    void SleepUntil(std::chrono::steady_clock::time_point moment) const;
    std::optional<TEngineCounters> ReadCounters();
    // "client 2, " for one client of several, else nothing: what its messages begin with.
    std::string ClientPrefix() const;
    std::int32_t Made() const { return handedOver_ + static_cast<std::int32_t>(records_.size()); }
    // Whether a count of rows ends the series rather than the pacing's count of units: with several
    // rows a unit, a failed one holds fewer rows than it was to.
    bool CountsRowsInUnits() const;
    // Why a unit was rolled back: the rows that a batch refused, or the failure and the rows it took;
    // a failure like the one said last is only counted.
    void SayWhyUnitFailed(const InsertMeasurement& measurement, const UnitSteps& steps);
    // The failures counted since the one said last, in one line; errorsMutex held.
    void SayRepeats(std::ostream& errors);
    // Whether the unit's failure ends the series, and saying so.
    void WeighFailure(const InsertMeasurement& measurement, const UnitSteps& steps);
    // What every unit's end does: the counts, the interval tally and the progress line.
    void UnitEnded(const InsertMeasurement& measurement, std::size_t firstRecord);

    TDM_BlobBDE& module_;
    const std::atomic<bool>& stop_;
    const PoolOutputs& outputs_;
    Settings settings_;
    // The report lines and the progress line of a single client; none for one of several.
    std::ostream* report_;
    std::optional<ClientProgress> progress_;
    TInsertBlobSteps steps_;
    std::vector<InsertRecord> records_;
    // The records handed over to an experiment's gate.
    std::int32_t handedOver_ = 0;
    std::vector<std::string> summaryLines_;
    std::optional<ServerFacts> facts_;
    std::string factsError_;
    std::optional<std::chrono::steady_clock::time_point> firstStart_;
    // The inserts made that count, warm-up left out.
    std::int32_t measured_ = 0;
    // The commit units made, and those that count: what the pacing counts.
    std::int32_t units_ = 0;
    std::int32_t unitsMeasured_ = 0;
    // Another client could not connect: this one makes no insert.
    bool withdrawn_ = false;

    // The failures of the runner's own writer: what ended the series, the failed units since the
    // last commit (conflicts left out), and the failure said last with the units since that failed
    // as it did, their count and the last one.
    enum class FailureStop { None, Recurring, ManyInARow };
    FailureStop failureStop_ = FailureStop::None;
    std::int32_t failedInRow_ = 0;
    std::string saidFailure_;
    std::int32_t repeats_ = 0;
    std::int32_t lastRepeat_ = 0;

    // The engine's counters: at the run's start, around the insert under way, and the readings made.
    std::optional<TEngineCounters> countersBefore_;
    std::optional<TEngineCounters> insertCountersBefore_;
    std::int64_t counterReadings_ = 0;
    TEngineCounters sampleCost_;
    std::optional<TEngineCounters> countersAfter_;
    std::int64_t readingsBetween_ = 0;
    std::vector<std::optional<TEngineCounters>> blockCounters_;
};
