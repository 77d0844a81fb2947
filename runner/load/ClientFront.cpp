/*
 * Turns the callbacks of a series of inserts into records, counts, messages and the decision to
 * stop. After connecting, the front reads the server's facts and counters, waits for its start,
 * and then for each insert or unit passes the gate, measures and paces. InsertMeasured handles a
 * single insert and UnitMeasured a unit of several rows; both append to records_ and end in
 * UnitEnded, which advances the counts that pacing and stopping go by. Until then units_ is the
 * number, from 0, of the unit in hand. Error messages of several clients are kept apart by
 * errorsMutex.
 */
#include "runner/load/ClientFront.h"

#include "platform/Exception.h"
#include "platform/db/DatabaseError.h"
#include "runner/identity/ProgramName.h"
#include "runner/load/BlockGate.h"
#include "runner/load/ClientPacing.h"
#include "runner/load/IntervalTally.h"
#include "runner/load/StartLine.h"
#include "runner/write/UnitWriter.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

// Clients share the stream that their failures go to.
std::mutex errorsMutex;

// The cast drops the fraction, so 1999 ns gives 1. Step times are differences of such whole values
// taken from one start, so no rounding is lost between them.
std::int64_t Microseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

// What a unit's failure says but for its place in the run (the unit's number, its rows' index and
// id): the same for a failure that repeats.
std::string FailureKey(const InsertMeasurement& measurement, const UnitSteps& steps)
{
    // Three rows with the second refused give "3 rows", then "2: " and the reason. Row numbers
    // count within the unit, so the same failure in a later unit gives an equal key.
    std::string key = std::to_string(steps.Rows.size()) + " rows\n";
    bool refused = false;
    for (std::size_t row = 0; row < steps.Rows.size(); ++row)
        if (steps.Rows[row].Refusal) {
            key += std::to_string(row + 1) + ": " + *steps.Rows[row].Refusal + '\n';
            refused = true;
        }
    return refused ? key : key + (measurement.Failure.empty() ? steps.Failure : measurement.Failure);
}

}  // namespace

ClientFront::ClientFront(TDM_BlobBDE& module, const std::atomic<bool>& stop, const PoolOutputs& outputs,
                         Settings settings)
    : module_(module), stop_(stop), outputs_(outputs), settings_(settings),
      report_(settings.OneOfSeveral ? nullptr : outputs.Report)
{
    if (outputs.Progress && !settings.OneOfSeveral)
        progress_.emplace(*outputs.Progress, settings.Count);
    // The module is handed a pointer to a member of this object, so the destructor has to withdraw
    // it before steps_ is gone.
    module_.SetStepsObserver(&steps_);
}

ClientFront::~ClientFront()
{
    module_.SetStepsObserver(nullptr);
}

void ClientFront::AppendReportLine(ReportLineKind kind, const std::string& line)
{
    // Kept before the test for a report below, so that SummaryLines has them even when this client
    // writes no report.
    if (kind == ReportLineKind::End || kind == ReportLineKind::Summary) {
        summaryLines_.push_back(line);
        // The series is over: the progress line has nothing more to say.
        WipeProgress();
    }
    if (!report_ || (kind == ReportLineKind::Insert && outputs_.Quiet))
        return;
    // On a terminal that both share, the progress line makes way for the report line and is drawn
    // again under it at once, so that it stays in sight however fast the lines come.
    const bool redraw = outputs_.ReportSharesTerminal && progress_ && progress_->Visible();
    if (outputs_.ReportSharesTerminal)
        WipeProgress();
    // Each line is out at once, so that a reader of a pipe follows the run as the window shows it.
    *report_ << line << '\n' << std::flush;
    // Only an insert line brings the progress line back; after an end or summary line it stays
    // wiped.
    if (redraw && kind == ReportLineKind::Insert)
        progress_->Redraw();
}

std::int32_t ClientFront::ShownCount() const
{
    // A timed run shows the inserts it made.
    if (settings_.Pacing && settings_.Pacing->Deadline())
        return measured_;
    return settings_.Count;
}

std::string ClientFront::ClientPrefix() const
{
    return settings_.OneOfSeveral ? "client " + std::to_string(settings_.Client + 1) + ", " : "";
}

bool ClientFront::StopRequested() const
{
    // A client that withdrew, or whose writer met a failure that ends the series, stops here just
    // as at a stop request.
    if (stop_.load() || withdrawn_ || failureStop_ != FailureStop::None)
        return true;
    // Made includes the records already handed to the gate, so handing over does not put off this
    // limit.
    if (static_cast<std::uint64_t>(Made()) >= outputs_.MaxRecordsPerClient)
        return true;
    // A count of rows in transactions is done when no row is left, however short a failed one was.
    if (CountsRowsInUnits())
        return RowsOfNextUnit(WarmingUp()) == 0;
    // Without pacing this answers no, and the series ends by the number that InsertCount gave.
    return settings_.Pacing &&
        settings_.Pacing->Done(units_, unitsMeasured_, settings_.Pacing->NextStart(units_, Clock::now()));
}

void ClientFront::Connected()
{
    try {
        facts_ = ReadServerFacts(module_.DB);
    } catch (const Exception& error) {
        // The run goes on without the facts: facts_ stays empty and the message is kept for
        // FactsError.
        factsError_ = error.Message();
    }
    // Two readings in a row show what a reading costs.
    const std::optional<TEngineCounters> first = ReadCounters();
    countersBefore_ = ReadCounters();
    if (first && countersBefore_)
        sampleCost_ = *countersBefore_ - *first;
    // The readings up to here lie before or at the starting point of the comparison, so the count
    // begins after them.
    counterReadings_ = 0;
    if (settings_.Client == 0 && outputs_.FirstConnected)
        outputs_.FirstConnected(facts_);
}

std::optional<TEngineCounters> ClientFront::ReadCounters()
{
    try {
        // Counted before the attempt, so a reading that fails is counted too.
        ++counterReadings_;
        return ReadEngineCounters(module_.DB);
    } catch (const Exception&) {
        // A connection that fails here fails its next insert too, which says why.
        return std::nullopt;
    }
}

void ClientFront::Disconnecting()
{
    // Saved before the closing reading, so that CounterReadings holds only those between
    // countersBefore_ and countersAfter_.
    readingsBetween_ = counterReadings_;
    countersAfter_ = ReadCounters();
    // Repeats are otherwise said only when a different failure or a stop follows, so the last ones
    // would be lost without this. They are counted only where an error stream exists, so Errors
    // can be used here untested.
    if (repeats_ > 0) {
        WipeProgress();
        const std::lock_guard lock(errorsMutex);
        SayRepeats(*outputs_.Errors);
    }
    if (static_cast<std::uint64_t>(Made()) >= outputs_.MaxRecordsPerClient && outputs_.Errors) {
        const std::lock_guard lock(errorsMutex);
        *outputs_.Errors << MessagePrefix << ClientPrefix() << "stopped after " << Made()
                          << " inserts: their records would need more memory than is left\n";
    }
}

void ClientFront::WaitToStart()
{
    if (!settings_.Start) {
        InsertRunFront::WaitToStart();
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::optional<Clock::time_point> start = settings_.Start->Arrive(settings_.Client);
    if (!start) {
        // From now on InsertCount gives 0 and StopRequested answers yes, so this client makes no
        // insert.
        withdrawn_ = true;
        return;
    }
    // A front that is given a start line must be given pacing as well, as it is used here without
    // a test.
    settings_.Pacing->Start(*start);
    // The first insert too waits for its turn.
    if (const std::optional<Clock::time_point> first = settings_.Pacing->Scheduled(0))
        SleepUntil(*first);
}

std::int32_t ClientFront::InsertCount() const
{
    if (withdrawn_)
        return 0;
    // The number of units cannot be known beforehand, as a failed unit may hold fewer rows than
    // planned. The limit is therefore out of reach, and StopRequested ends the series when no row
    // is left.
    if (CountsRowsInUnits())
        return std::numeric_limits<std::int32_t>::max();
    return settings_.Pacing ? settings_.Pacing->InsertCount() : settings_.Count;
}

bool ClientFront::WarmingUp() const
{
    return settings_.Pacing && settings_.Pacing->WarmingUp(units_, Clock::now());
}

void ClientFront::InsertStarting()
{
    if (outputs_.Gate) {
        // Read before the client says it waits at the gate, so after its last block and before the next.
        if (outputs_.Gate->StartsBlock(Made())) {
            blockCounters_.push_back(ReadCounters());
            // Added before the records are moved away, so that Made stays the same. With blocks of
            // 50, at index 50 handedOver_ goes from 0 to 50 while records_ goes from 50 to none,
            // and the gate below is still asked about index 50.
            handedOver_ += static_cast<std::int32_t>(records_.size());
            outputs_.Gate->HandOver(settings_.Client, std::move(records_));
            // A vector that was moved from has no guaranteed content; clearing it makes it surely
            // empty for the next block.
            records_.clear();
        }
        outputs_.Gate->BeforeInsert(settings_.Client, Made(), stop_);
    }
    // Without the reset, an insert that is not sampled would be compared with the reading of an
    // earlier one. With EngineSampleEvery at 10, units 0, 10 and 20 are sampled. The reading comes
    // after the gate, so that the work of other cells during the wait stays out of it.
    insertCountersBefore_.reset();
    if (outputs_.EngineSampleEvery > 0 && units_ % outputs_.EngineSampleEvery == 0)
        insertCountersBefore_ = ReadCounters();
    if (outputs_.InsertsBegun)
        outputs_.InsertsBegun->store(true);
    // Comes last, so that neither the wait at the gate nor the counter reading falls into the
    // insert's interval.
    if (settings_.Intervals)
        settings_.Intervals->InsertBegins(settings_.Client);
}

void ClientFront::Pace()
{
    if (!settings_.Pacing) {
        InsertRunFront::Pace();
        return;
    }
    SleepUntil(settings_.Pacing->NextStart(units_, Clock::now()));
}

void ClientFront::SleepUntil(Clock::time_point moment) const
{
    // A rate's turn may be seconds away: a stop request cuts the wait short.
    constexpr auto StopCheck = std::chrono::milliseconds(20);
    // A wait of 50 ms is slept as 20, 20 and 10, with stop_ looked at before each part. A moment
    // already past returns at once.
    for (Clock::time_point now = Clock::now(); now < moment && !stop_.load(); now = Clock::now())
        std::this_thread::sleep_for(std::min<Clock::duration>(moment - now, StopCheck));
}

void ClientFront::InsertMeasured(const InsertMeasurement& measurement)
{
    std::optional<TEngineCounters> engine;
    // Read before anything else is done, to keep other work out of the difference. That difference
    // also contains the cost of one reading, which is taken off: a counter that rose by 9, of
    // which a reading causes 2, leaves 7 for the insert.
    if (insertCountersBefore_)
        if (const std::optional<TEngineCounters> after = ReadCounters())
            engine = *after - *insertCountersBefore_ - sampleCost_;
    if (measurement.Result == InsertResult::Raised && outputs_.Errors) {
        WipeProgress();
        const std::lock_guard lock(errorsMutex);
        *outputs_.Errors << MessagePrefix << ClientPrefix() << "insert " << measurement.Index
                          << " failed: " << measurement.Failure << std::endl;
    }
    // Set by the first insert even if it is warm-up, so the StartUs of all records count from the
    // same moment.
    if (!firstStart_)
        firstStart_ = measurement.Started;
    const auto since = [&](Clock::time_point moment) { return Microseconds(moment - measurement.Started); };

    InsertRecord record;
    record.Client = settings_.Client + 1;
    record.Index = measurement.Index;
    record.Id = steps_.Id;
    record.StartUs = Microseconds(measurement.Started - *firstStart_);
    record.StartedAtUs = outputs_.Anchor.UtcUs(measurement.Started);
    record.ElapsedMSec = measurement.ElapsedMSec;
    record.TotalUs = since(measurement.Ended);
    record.Result = measurement.Result;
    record.Conflict = steps_.RollbackCode && IsConcurrencyConflict(*steps_.RollbackCode);
    record.WarmUp = measurement.WarmUp;
    record.Engine = engine;
    // An insert that begins ahead of its turn has a lag of 0, not a negative one.
    if (settings_.Pacing)
        if (const std::optional<Clock::time_point> scheduled = settings_.Pacing->Scheduled(measurement.Index))
            record.LagUs = std::max<std::int64_t>(0, Microseconds(measurement.Started - *scheduled));
    // Each step ends where the next begins, so the parts add up to the whole exactly.
    if (!steps_.IdDrawn) {
        // The insert ended before it had an id, so its whole time goes to that step, and the later
        // steps stay without a time.
        record.DrawIdUs = record.TotalUs;
    } else {
        // With the id drawn at 200, the row posted at 900 and the end at 1500, the parts are 200,
        // 700 and 600, which make 1500.
        const std::int64_t drawn = since(*steps_.IdDrawn);
        record.DrawIdUs = drawn;
        if (!steps_.RowPosted) {
            record.SendRowUs = record.TotalUs - drawn;
        } else {
            const std::int64_t posted = since(*steps_.RowPosted);
            record.SendRowUs = posted - drawn;
            record.CommitUs = record.TotalUs - posted;
        }
    }
    record.Unit = units_ + 1;
    records_.push_back(record);
    UnitEnded(measurement, records_.size() - 1);
}

bool ClientFront::CountsRowsInUnits() const
{
    // A timed run is ended by its deadline and single-row units by the pacing's count, so neither
    // needs the rows counted.
    return settings_.RowsPerUnit > 1 && settings_.Pacing && !settings_.Pacing->Deadline();
}

std::int32_t ClientFront::RowsOfNextUnit(bool warmUp) const
{
    // With 250 warm-up rows in units of 100, the units hold 100, 100 and 50. The lower bound of 1
    // keeps a warm-up unit from being empty, which StopRequested would take for the end of the
    // series.
    const std::int32_t rows = settings_.RowsPerUnit;
    // The warm-up's units come first, all full but its last.
    if (warmUp && settings_.WarmupRows > 0)
        return std::clamp(settings_.WarmupRows - units_ * rows, 1, rows);
    if (warmUp || (settings_.Pacing && settings_.Pacing->Deadline()))
        return rows;
    // With 1000 rows wanted and 950 measured, a unit of 100 is cut to 50. At 1000 measured this
    // gives 0, which ends the series. Rows of failed units are in measured_ too, so they are not
    // made again.
    return std::clamp(settings_.Count - measured_, 0, rows);
}

void ClientFront::UnitMeasured(const InsertMeasurement& measurement, const UnitSteps& steps)
{
    if (measurement.Result != InsertResult::Inserted && outputs_.Errors)
        SayWhyUnitFailed(measurement, steps);
    // Comes after the failure was said, so that the line about stopping follows its cause, and
    // before UnitEnded, as both messages number the unit as units_ + 1.
    WeighFailure(measurement, steps);
    if (!firstStart_)
        firstStart_ = measurement.Started;
    const auto since = [&](Clock::time_point moment) { return Microseconds(moment - measurement.Started); };
    const std::int64_t unitUs = since(measurement.Ended);
    // Where this unit's records begin; UnitEnded counts from here to the end.
    const std::size_t first = records_.size();
    // Each row's steps run from where the one before it ended; the commit goes on the last row.
    // A unit that failed before its first row is one record, with no step reached.
    static const UnitSteps::Row NoStep;
    const std::size_t rows = std::max<std::size_t>(steps.Rows.size(), 1);
    std::int64_t rowStartUs = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        const UnitSteps::Row& step = steps.Rows.empty() ? NoStep : steps.Rows[row];
        const bool last = row + 1 == rows;
        InsertRecord record;
        record.Client = settings_.Client + 1;
        // Each record pushed raises Made by one, so the rows get consecutive indexes, also across
        // units.
        record.Index = Made();
        record.Id = step.Id;
        record.StartUs = Microseconds(measurement.Started - *firstStart_) + rowStartUs;
        record.StartedAtUs = outputs_.Anchor.UtcUs(measurement.Started) + rowStartUs;
        record.Result = measurement.Result;
        record.Conflict = steps.RollbackCode && IsConcurrencyConflict(*steps.RollbackCode);
        record.WarmUp = measurement.WarmUp;
        // Take two rows posted at 300 and 700 in a unit that ends at 1000. The first row takes
        // 300; the second runs from 300 to 1000 and so takes 700. If its id was drawn at 400, that
        // is 100 for the id, 300 for sending and 300 for the commit.
        const std::int64_t endUs = last || !step.Posted ? unitUs : since(*step.Posted);
        record.TotalUs = endUs - rowStartUs;
        if (steps.Batched) {
            // Into the batch; a batch's rows have no time of their own on the server.
            record.RowTimed = false;
            if (step.Posted)
                record.SendRowUs = since(*step.Posted) - rowStartUs;
        } else if (step.IdDrawn) {
            record.DrawIdUs = since(*step.IdDrawn) - rowStartUs;
            record.SendRowUs =
                (step.Posted ? since(*step.Posted) - rowStartUs : record.TotalUs) - *record.DrawIdUs;
        } else {
            record.DrawIdUs = record.TotalUs;
        }
        // The last row ends with the commit, and in batches with their executions before it.
        if (last && step.Posted)
            record.CommitUs = unitUs - since(*step.Posted);
        record.Unit = units_ + 1;
        // Only the last row carries the unit's size and time, so adding them up over the records
        // counts each unit once.
        record.UnitRows = last ? static_cast<std::int32_t>(rows) : 0;
        if (last)
            record.UnitUs = unitUs;
        // The schedule is in units, not rows, so the lag belongs to the unit and is noted on its
        // first row only.
        if (settings_.Pacing && row == 0)
            if (const std::optional<Clock::time_point> scheduled = settings_.Pacing->Scheduled(units_))
                record.LagUs = std::max<std::int64_t>(0, Microseconds(measurement.Started - *scheduled));
        rowStartUs = endUs;
        records_.push_back(record);
    }
    UnitEnded(measurement, first);
}

void ClientFront::SayWhyUnitFailed(const InsertMeasurement& measurement, const UnitSteps& steps)
{
    WipeProgress();
    const std::lock_guard lock(errorsMutex);
    std::ostream& errors = *outputs_.Errors;
    std::string failure = FailureKey(measurement, steps);
    // saidFailure_ outlives a commit, so the same failure is only counted even if successful units
    // lie between.
    if (failure == saidFailure_) {
        ++repeats_;
        lastRepeat_ = units_ + 1;
        return;
    }
    // The repeats belong to the failure said before, so they go out before the new one replaces
    // it. The caller of SayRepeats holds errorsMutex, which must not be locked twice by one
    // thread.
    SayRepeats(errors);
    saidFailure_ = std::move(failure);
    const std::string unit = "transaction " + std::to_string(units_ + 1);
    std::size_t refused = 0;
    // The unit's records are not pushed yet, so Made is still the index of its first row: with
    // Made at 200, the third row is named as row 3, index 202.
    for (std::size_t row = 0; row < steps.Rows.size(); ++row)
        if (steps.Rows[row].Refusal) {
            ++refused;
            errors << MessagePrefix << ClientPrefix() << unit << ": the batch refused its row " << row + 1
                   << " (index " << Made() + static_cast<std::int32_t>(row)
                   << "): " << *steps.Rows[row].Refusal << std::endl;
        }
    if (refused > 0) {
        // In a batch of 100 rows with 3 refused, the other 97 are lost by the rollback.
        const std::size_t lost = steps.Rows.size() - refused;
        errors << MessagePrefix << ClientPrefix() << unit << " was rolled back for " << refused
               << (refused == 1 ? " row" : " rows") << " refused, taking the " << lost << " inserted with it"
               << std::endl;
        return;
    }
    errors << MessagePrefix << ClientPrefix() << unit << " failed";
    // With no refusal, the last row in steps is the one at which the unit failed, and those before
    // it had been inserted.
    if (!steps.Rows.empty()) {
        errors << " at its row " << steps.Rows.size();
        if (steps.Rows.back().Id)
            errors << " (id " << *steps.Rows.back().Id << ")";
    }
    // The rows that the transaction had inserted before the failing one go with it.
    const std::size_t lost = steps.Rows.empty() ? 0 : steps.Rows.size() - 1;
    errors << " and was rolled back, taking " << lost << " inserted " << (lost == 1 ? "row" : "rows")
           << " with it: " << (measurement.Failure.empty() ? steps.Failure : measurement.Failure)
           << std::endl;
}

void ClientFront::SayRepeats(std::ostream& errors)
{
    if (repeats_ == 0)
        return;
    errors << MessagePrefix << ClientPrefix() << "up to transaction " << lastRepeat_ << ": the same failure "
           << repeats_ << (repeats_ == 1 ? " more time" : " more times") << std::endl;
    // Only the count starts again; saidFailure_ stays, so a further failure of the same kind is
    // still counted rather than said in full.
    repeats_ = 0;
}

void ClientFront::WeighFailure(const InsertMeasurement& measurement, const UnitSteps& steps)
{
    // Only a commit ends the row of failures. A conflict returns below without touching the count:
    // after 40 failures, a conflict and another failure make 41.
    if (measurement.Result == InsertResult::Inserted)
        failedInRow_ = 0;
    if (measurement.Result != InsertResult::RolledBack ||
        (steps.RollbackCode && IsConcurrencyConflict(*steps.RollbackCode)))
        return;
    ++failedInRow_;
    if (steps.FailureRecurs)
        failureStop_ = FailureStop::Recurring;
    else if (failedInRow_ >= MaxFailedInRow)
        failureStop_ = FailureStop::ManyInARow;
    else
        return;
    // The stop is already set at this point, so it takes effect without an error stream too.
    if (!outputs_.Errors)
        return;
    WipeProgress();
    const std::lock_guard lock(errorsMutex);
    // The failure just weighed may itself have been only counted as a repeat, so the pending count
    // goes out before the line about stopping.
    SayRepeats(*outputs_.Errors);
    const std::string why = failureStop_ == FailureStop::Recurring
        ? "every transaction after it would fail the same way"
        : std::to_string(failedInRow_) +
            " transactions in a row failed, update conflicts and lock timeouts not counted";
    *outputs_.Errors << MessagePrefix << ClientPrefix() << "stopped after transaction " << units_ + 1 << ": "
                      << why << std::endl;
}

void ClientFront::UnitEnded(const InsertMeasurement& measurement, std::size_t firstRecord)
{
    // Warm-up units count here but not in unitsMeasured_; the pacing is given both.
    ++units_;
    if (!measurement.WarmUp)
        ++unitsMeasured_;
    const bool committed = measurement.Result == InsertResult::Inserted;
    // Rows that failed are counted as well, as what matters here is only that they are not
    // warm-up.
    for (std::size_t at = firstRecord; at < records_.size(); ++at) {
        const InsertRecord& record = records_[at];
        if (!record.WarmUp) {
            ++measured_;
            if (outputs_.Measured)
                ++*outputs_.Measured;
        }
    }
    // Without a new record, back() below would give an earlier unit's row, or fail on an empty
    // list.
    if (records_.size() == firstRecord)
        return;
    // Rows count when their unit ends, each with its share of the unit's time.
    const InsertRecord& last = records_.back();
    const std::int64_t rowUs = RowTimeUs(last.UnitTimeUs(), last.UnitRows);
    for (std::size_t at = firstRecord; at < records_.size(); ++at) {
        // The commit time goes in with the unit's last row only, so that a unit of several rows
        // adds it once. Failed rows are passed on too, marked as not committed, while the progress
        // line takes committed rows alone.
        if (settings_.Intervals)
            settings_.Intervals->InsertEnded(settings_.Client, measurement.Ended, rowUs,
                                             at + 1 == records_.size() ? last.CommitUs : std::nullopt,
                                             committed, last.WarmUp);
        if (progress_ && committed)
            progress_->Committed(measurement.Ended, rowUs);
    }
    // Both callers set firstStart_ before they come here, so it can be read without a test.
    if (progress_)
        progress_->Show(measurement.Ended, records_.size(), *firstStart_,
                        settings_.Pacing ? settings_.Pacing->Deadline() : std::nullopt);
}

void ClientFront::WipeProgress()
{
    if (progress_)
        progress_->Wipe();
}
