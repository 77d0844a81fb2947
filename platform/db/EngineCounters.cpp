/*
 * Reads the engine's counters in one request and sorts them by item code into a TEngineCounters.
 * The values are running totals, so the work between two moments is the later reading minus the
 * earlier one.
 */
#include "platform/db/EngineCounters.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/InfoItems.h"

TEngineCounters ReadEngineCounters(const TDatabase& database)
{
    const std::vector<unsigned char> answer =
        database.AttachmentInfo({isc_info_reads, isc_info_writes, isc_info_fetches, isc_info_marks,
                                 isc_info_insert_count, isc_info_end});
    TEngineCounters counters;
    ForEachInfoItem(answer, [&](unsigned char item, const unsigned char* value, short length) {
        switch (item) {
        case isc_info_reads: counters.Reads = InfoNumber(value, length); break;
        case isc_info_writes: counters.Writes = InfoNumber(value, length); break;
        case isc_info_fetches: counters.Fetches = InfoNumber(value, length); break;
        case isc_info_marks: counters.Marks = InfoNumber(value, length); break;
        // A length of 12 holds two tables: the counts at offsets 2 and 8 are added up. An empty
        // list adds nothing, and a rest shorter than six bytes is not read.
        case isc_info_insert_count:
            // A table's id in two bytes and its count in four, for each table inserted into.
            for (short pair = 0; pair + 6 <= length; pair += 6)
                counters.Inserts += InfoNumber(value + pair + 2, 4);
            break;
        case isc_info_error: throw EDatabaseError("the connection did not give its counters");
        default: break;
        }
    });
    return counters;
}
