/*
 * Takes one client through its series of commit units, from opening the connection to closing it,
 * while the front decides the start, the size of each unit, the pace and the stop. Each unit is
 * timed around the writer's call and handed back to the front with the writer's steps. Once the
 * connection is open, a writer that cannot be made or a unit that raises is recorded as Raised,
 * and the connection is still closed.
 */
#include "runner/load/RunUnits.h"

#include "lib/LIB_VIRNO_UTILS.h"
#include "platform/Exception.h"
#include "run/InsertPayload.h"
#include "runner/load/ClientFront.h"
#include "runner/write/UnitWriter.h"

using Clock = std::chrono::steady_clock;

bool RunUnits(TDM_BlobBDE& module, ClientFront& front, const WritingMode& mode, const InsertPayload& payload)
{
    // A connection that cannot be opened is logged as the window's run logs it.
    if (!module.OpenDatabase()) {
        WriteLog("データベースへの接続失敗");
        return false;
    }
    front.Connected();
    front.WaitToStart();
    std::unique_ptr<UnitWriter> made;
    try {
        made = MakeUnitWriter(module, mode, payload.RowBlobs());
    } catch (...) {
        // A writer that cannot be had, such as a batch on a server without one, ends the series
        // before its first unit.
        const Clock::time_point now = Clock::now();
        // Start and end are the same moment, so the failure is recorded as unit 0 with no
        // duration.
        front.UnitMeasured(
            {0, InsertResult::Raised, std::nullopt, now, now, CurrentExceptionText(), front.WarmingUp()},
            UnitSteps{});
    }
    if (made) {
        UnitWriter& writer = *made;
        const std::int32_t units = front.InsertCount();
        for (std::int32_t unit = 0; unit < units; ++unit) {
            // Asked once, before the unit: the answer sets both its size and its record, so a unit
            // begun in warm-up stays warm-up even if that runs out meanwhile.
            const bool warmUp = front.WarmingUp();
            const std::int32_t rows = front.RowsOfNextUnit(warmUp);
            if (rows == 0)
                break;
            // Announced before the clock is read, so the front's own work is not measured as part
            // of the unit.
            front.InsertStarting();
            const Clock::time_point started = Clock::now();
            bool committed = false;
            try {
                committed = writer.Write(rows);
            } catch (...) {
                // A transaction that cannot even start ends the series.
                front.UnitMeasured({unit, InsertResult::Raised, std::nullopt, started, Clock::now(),
                                    CurrentExceptionText(), warmUp},
                                   writer.Steps());
                break;
            }
            const Clock::time_point ended = Clock::now();
            front.UnitMeasured({unit,
                                committed ? InsertResult::Inserted : InsertResult::RolledBack,
                                std::nullopt,
                                started,
                                ended,
                                {},
                                warmUp},
                               writer.Steps());
            // Asked before the pace, so that a stop does not wait through it, and again after, for
            // one that came during it.
            if (front.StopRequested())
                break;
            front.Pace();
            if (front.StopRequestedDuringPace())
                break;
        }
        // The writer was made on the module, so it goes while the connection is still open.
        made.reset();
    }
    front.Disconnecting();
    module.CloseDatabase();
    // True says only that the connection opened; failed units show in what the front was told.
    return true;
}
