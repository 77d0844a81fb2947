#pragma once

#include "run/InsertRecord.h"

#include <string>
#include <vector>

// A header line, then one line per insert call, client by client in the order made: index, id,
// start_us, elapsed_ms, total_us, draw_id_us, send_row_us, commit_us, result (ok, rolled_back or
// raised), client, phase (run or warmup), started_at_us (UTC), lag_us, page_reads, page_writes,
// page_fetches, page_marks. Empty cells for what the call did not reach, for the lag without a rate
// and for the engine's counters of an insert they were not read around.
std::string CsvReport(const std::vector<InsertRecord>& records);
