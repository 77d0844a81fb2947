#include "platform/db/EngineCounters.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FirebirdApi.h"

namespace {

std::int64_t Number(const unsigned char* bytes, short length)
{
    return isc_portable_integer(bytes, length);
}

}  // namespace

TEngineCounters ReadEngineCounters(const TDatabase& database)
{
    const std::vector<unsigned char> answer =
        database.AttachmentInfo({isc_info_reads, isc_info_writes, isc_info_fetches, isc_info_marks,
                                 isc_info_insert_count, isc_info_end});
    TEngineCounters counters;
    // Each item: its code, its length in two bytes, then its value, all little-endian.
    for (std::size_t at = 0; at + 3 <= answer.size() && answer[at] != isc_info_end;) {
        const unsigned char item = answer[at];
        const auto length = static_cast<short>(Number(&answer[at + 1], 2));
        const unsigned char* value = &answer[at + 3];
        if (at + 3 + static_cast<std::size_t>(length) > answer.size())
            break;
        switch (item) {
        case isc_info_reads: counters.Reads = Number(value, length); break;
        case isc_info_writes: counters.Writes = Number(value, length); break;
        case isc_info_fetches: counters.Fetches = Number(value, length); break;
        case isc_info_marks: counters.Marks = Number(value, length); break;
        case isc_info_insert_count:
            // A table's id in two bytes and its count in four, for each table inserted into.
            for (short pair = 0; pair + 6 <= length; pair += 6)
                counters.Inserts += Number(value + pair + 2, 4);
            break;
        case isc_info_error: throw EDatabaseError("the connection did not give its counters");
        default: break;
        }
        at += 3 + static_cast<std::size_t>(length);
    }
    return counters;
}
