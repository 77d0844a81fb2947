/*
 * Runs the tool's client pool with a given load and boils its per-row records down to a row count
 * and a wall time. Any client or row that failed raises instead, so a result stands for a complete
 * run.
 */
#include "bench/ToolClients.h"

#include "datamodules/ConnectionTarget.h"
#include "platform/Picture.h"
#include "run/BuiltInPictures.h"
#include "run/InsertPayload.h"
#include "run/InsertRecord.h"
#include "runner/load/ClientPool.h"
#include "runner/load/LoadShape.h"
#include "tests/support/TestDatabase.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

ClientsRun RunToolClients(const TestDatabase& database, const ClientLoad& load)
{
    const TConnectionTarget target{database.Server(), database.DBFile(), database.User(),
                                   database.Password()};
    TPicture bitmap;
    TPicture jpeg;
    LoadBuiltInPictures(bitmap, jpeg);
    LoadShape shape;
    shape.Clients = load.Clients;
    shape.Duration = load.Duration;
    shape.Pause = load.Pause;
    // Const and false, so nothing here breaks the run off early; its length is left to the shape's
    // Duration.
    const std::atomic<bool> stop = false;
    const std::vector<ClientOutcome> outcomes =
        RunClients(target, PicturePayload(bitmap, jpeg), WritingMode{}, shape, stop, PoolOutputs{});

    ClientsRun run;
    std::int64_t lastEndUs = 0;
    for (const ClientOutcome& outcome : outcomes) {
        if (!outcome.Failure.empty())
            throw std::runtime_error("a client of the tool broke off: " + outcome.Failure);
        if (!outcome.Connected)
            throw std::runtime_error("a client of the tool cannot connect: " + outcome.OpenFailure);
        for (const InsertRecord& record : outcome.Records) {
            // As ToolInserter does: a row that was not committed leaves no figure worth comparing.
            if (record.Result != InsertResult::Inserted)
                throw std::runtime_error("a row of the tool's clients failed");
            // Warm-up rows are left out of the count, though they still pass the failure check
            // above and take part in the latest end below.
            if (!record.WarmUp)
                ++run.Rows;
            // StartUs counts from the first insert of any client, the common start.
            lastEndUs = std::max(lastEndUs, record.StartUs + record.TotalUs);
        }
    }
    // The wall time runs to the end of the last row and not to the deadline: a row starting at
    // 9,990,000 us that takes 15,000 us makes it 10,005,000 us.
    run.Wall = std::chrono::microseconds(lastEndUs);
    return run;
}
