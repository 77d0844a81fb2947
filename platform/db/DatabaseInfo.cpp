/*
 * Fills a TDatabaseInfo from one information request: AttachmentInfo fetches the raw answer, and
 * ForEachInfoItem passes its items to a callback that stores them. Items are matched by code, so
 * their order does not matter, and a field whose item is absent keeps its default.
 */
#include "platform/db/DatabaseInfo.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/InfoItems.h"

TDatabaseInfo ReadDatabaseInfo(const TDatabase& database)
{
    TDatabaseInfo info;
    ForEachInfoItem(
        database.AttachmentInfo({isc_info_page_size, isc_info_num_buffers, isc_info_forced_writes,
                                 isc_info_ods_version, isc_info_ods_minor_version, isc_info_sweep_interval,
                                 isc_info_db_size_in_pages, isc_info_end}),
        [&](unsigned char item, const unsigned char* value, short length) {
            // Narrowed to the 32 bits of most fields; the page count is read again below at its
            // full 64 bits.
            const auto number = static_cast<std::int32_t>(InfoNumber(value, length));
            switch (item) {
            case isc_info_page_size: info.PageSize = number; break;
            case isc_info_num_buffers: info.PageBuffers = number; break;
            case isc_info_forced_writes: info.ForcedWrites = number != 0; break;
            case isc_info_ods_version: info.OdsMajor = number; break;
            case isc_info_ods_minor_version: info.OdsMinor = number; break;
            case isc_info_sweep_interval: info.SweepInterval = number; break;
            case isc_info_db_size_in_pages: info.Pages = InfoNumber(value, length); break;
            // Raises instead of returning zeros that would look like real values.
            case isc_info_error: throw EDatabaseError("the connection did not say what its database is");
            default: break;
            }
        });
    return info;
}
