/*
 * Gathers what surrounds a run's load into its description: machine, database, storage and disk
 * facts before it, the load average and a second survey after it. LookAround's survey comes first
 * because the database file's folder and the probe's page size are taken from it. Exceptions from
 * a survey or the probe become text in the description, so they do not end the run.
 */
#include "runner/single/RunSurroundings.h"

#include "platform/Exception.h"
#include "platform/MachineFacts.h"
#include "platform/ProgramPath.h"
#include "platform/StorageFacts.h"
#include "runner/identity/ProgramName.h"
#include "runner/target/DatabaseSurvey.h"
#include "runner/target/DiskProbe.h"

#include <iostream>
#include <string>

void LookAround(const SingleRunRequest& request, const DatabaseTarget& target, RunDescription& run)
{
    run.Machine = ReadMachineFacts();
    // Only what is asked for: the survey is a connection of its own, and its count reads every row.
    if (request.WritesJson || request.DiskProbe) {
        try {
            run.Before = SurveyDatabase(target, request.WritesJson);
        } catch (const Exception& error) {
            // The run's own connection will say what is wrong, and log it as the window does.
            run.SurveyError = error.Message();
        }
    }
    const std::string folder =
        ExtractFilePath(run.Before ? run.Before->Facts.DatabaseFile : target.Connection.DBFile);
    if (target.Embedded()) {
        // An empty folder, as a bare file name gives, is read as the current directory.
        run.Storage = ReadStorageFacts(folder.empty() ? "." : folder);
        if (run.Storage->SyncProvesNothing())
            std::cerr << MessagePrefix << "warning: " << folder << " is on " << run.Storage->FileSystemType
                      << ", where forced writes promise nothing\n";
    }
    if (!request.DiskProbe)
        return;
    if (!target.Embedded()) {
        run.DiskProbeNote = "skipped: the database is on the server's disk";
    } else if (!run.Before) {
        // The probe's request also asks for the survey, so none here means that it threw and
        // SurveyError says why.
        run.DiskProbeNote = "skipped: the database did not say its page size";
    } else {
        try {
            run.DiskProbe = ProbeDisk(folder, run.Before->Facts.PageSize, run.Before->Facts.ForcedWrites);
        } catch (const Exception& error) {
            run.DiskProbeNote = error.Message();
            std::cerr << MessagePrefix << error.Message() << '\n';
        }
    }
}

void LookBack(const SingleRunRequest& request, const DatabaseTarget& target, RunDescription& run)
{
    // Read ahead of the survey, whose count of every row could itself raise the load.
    run.LoadAfter = ReadLoadAverage();
    if (!request.WritesJson)
        return;
    try {
        run.After = SurveyDatabase(target, true);
    } catch (const Exception& error) {
        run.SurveyError = error.Message();
    }
}
