/*
 * Builds the whole CSV text in memory, a header and then one line per record in the order given.
 * Values that are absent become empty cells, which keeps each line at the header's 18 columns.
 */
#include "runner/report/CsvReport.h"

#include <optional>
#include <sstream>

namespace {

const char* ResultName(InsertResult result)
{
    switch (result) {
    case InsertResult::Inserted: return "ok";
    case InsertResult::RolledBack: return "rolled_back";
    case InsertResult::Raised: return "raised";
    }
    return "";
}

template <class Number>
std::string Cell(const std::optional<Number>& value)
{
    return value ? std::to_string(*value) : std::string();
}

}  // namespace

std::string CsvReport(const std::vector<InsertRecord>& records)
{
    std::ostringstream out;
    // The order of these names must match the order of the values written below; nothing else ties
    // them together.
    out << "index,id,start_us,elapsed_ms,total_us,draw_id_us,send_row_us,commit_us,result,client,phase,"
           "started_at_us,lag_us,page_reads,page_writes,page_fetches,page_marks,transaction\n";
    for (const InsertRecord& r : records) {
        // The total is written only for a row that was timed, so an untimed one shows an empty
        // cell, not a number to be averaged in.
        out << r.Index << ',' << Cell(r.Id) << ',' << r.StartUs << ',' << Cell(r.ElapsedMSec) << ','
            << (r.RowTimed ? std::to_string(r.TotalUs) : std::string()) << ',' << Cell(r.DrawIdUs) << ','
            << Cell(r.SendRowUs) << ',' << Cell(r.CommitUs) << ',' << ResultName(r.Result) << ',' << r.Client
            << ',' << (r.WarmUp ? "warmup" : "run") << ',' << r.StartedAtUs << ',' << Cell(r.LagUs);
        // Without counters, four commas stand for four empty cells, so the transaction stays in
        // the last column.
        if (r.Engine)
            out << ',' << r.Engine->Reads << ',' << r.Engine->Writes << ',' << r.Engine->Fetches << ','
                << r.Engine->Marks;
        else
            out << ",,,,";
        out << ',' << r.Unit << '\n';
    }
    return out.str();
}
