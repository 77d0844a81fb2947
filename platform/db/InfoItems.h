#pragma once

#include "platform/db/FirebirdApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A little-endian number of an information answer, as long as length says.
inline std::int64_t InfoNumber(const unsigned char* bytes, short length)
{
    return isc_portable_integer(bytes, length);
}

// Calls take(item, value, length) for each item of an answer to IAttachment::getInfo: its code, its
// length in two bytes, then its value, up to isc_info_end; an item cut short ends the walk.
template <typename Take>
void ForEachInfoItem(const std::vector<unsigned char>& answer, Take take)
{
    for (std::size_t at = 0; at + 3 <= answer.size() && answer[at] != isc_info_end;) {
        const auto length = static_cast<short>(InfoNumber(&answer[at + 1], 2));
        if (length < 0 || at + 3 + static_cast<std::size_t>(length) > answer.size())
            return;
        take(answer[at], &answer[at + 3], length);
        at += 3 + static_cast<std::size_t>(length);
    }
}
