#include "run/InsertRun.h"

#include "datamodules/DModule_BlobBDE.h"
#include "lib/LIB_VIRNO_UTILS.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/Sleep.h"
#include "platform/TickCount.h"
#include "run/InsertPayload.h"
#include "run/RunReport.h"

#include <algorithm>

using Clock = std::chrono::steady_clock;

// Window messages are delivered during the one-second wait and after each insert, so a stop request,
// even a nested run, is handled inside the run.
void InsertRunFront::WaitToStart()
{
    WaitMSec(1000);
}

void InsertRunFront::Pace()
{
    Application::ProcessMessages();
    Sleep(1);
}

bool RunInserts(TDM_BlobBDE& module, InsertRunFront& front, const InsertPayload& payload)
{
    if (!module.OpenDatabase()) {
        WriteLog("データベースへの接続失敗");
        return false;
    }
    front.Connected();
    front.WaitToStart();

    // From the first insert that counts; none while only warm-up inserts were made.
    std::optional<std::uint32_t> startTick;
    std::uint32_t largest = 0;
    // The smallest time measured; none until an insert has succeeded.
    std::optional<std::uint32_t> smallest;
    std::int32_t completed = 0;
    const std::int32_t insertCount = front.InsertCount();
    for (std::int32_t index = 0; index < insertCount; ++index) {
        const bool warmUp = front.WarmingUp();
        if (!warmUp && !startTick)
            startTick = GetTickCount();
        front.InsertStarting();
        const std::uint32_t insertStart = GetTickCount();
        const Clock::time_point started = Clock::now();
        bool inserted = false;
        try {
            inserted = payload.InsertInto(module);
        } catch (...) {
            // A failure before the row's transaction ends the series; its text is not shown.
            front.InsertMeasured({index, InsertResult::Raised, std::nullopt, started, Clock::now(),
                                  CurrentExceptionText(), warmUp});
            front.AppendReportLine(ReportLineKind::Failure, RunReport::FailureLine);
            break;
        }
        const Clock::time_point ended = Clock::now();
        const std::uint32_t elapsed = GetTickCount() - insertStart;
        front.InsertMeasured({index,
                              inserted ? InsertResult::Inserted : InsertResult::RolledBack,
                              elapsed,
                              started,
                              ended,
                              {},
                              warmUp});
        if (front.WantsInsertLines())
            front.AppendReportLine(ReportLineKind::Insert, RunReport::InsertLine(index, elapsed));
        if (!inserted) {
            // The row was rolled back after its message box: its time is no insert time.
            front.AppendReportLine(ReportLineKind::Failure, RunReport::FailureLine);
        } else if (!warmUp) {
            ++completed;
            largest = std::max(largest, elapsed);
            smallest = std::min(smallest.value_or(elapsed), elapsed);
        }
        if (front.StopRequested())
            break;
        front.Pace();
        if (front.StopRequestedDuringPace())
            break;
    }
    front.Disconnecting();
    module.CloseDatabase();

    front.AppendReportLine(ReportLineKind::End, RunReport::EndLine);
    // The count shown is the front's at each line, whatever the run made.
    const std::int32_t shownCount = front.ShownCount();
    const std::uint32_t span = startTick ? GetTickCount() - *startTick : 0;
    front.AppendReportLine(
        ReportLineKind::Summary,
        RunReport::AverageLine(shownCount, completed > 0 ? static_cast<double>(span) / completed : 0.0));
    front.AppendReportLine(ReportLineKind::Summary, RunReport::LargestLine(front.ShownCount(), largest));
    front.AppendReportLine(ReportLineKind::Summary,
                           RunReport::SmallestLine(front.ShownCount(), smallest.value_or(0)));
    return true;
}
