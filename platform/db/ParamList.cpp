/*
 * Keeps name=value entries in a plain vector and searches it linearly, so order is kept and the
 * first match wins.
 */
#include "platform/db/ParamList.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameName(const std::string& a, const std::string& b)
{
    // Names of different length are unequal. The unsigned char parameters keep bytes above 127
    // from reaching tolower as negative values, which is undefined.
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::string TParamList::Value(const std::string& name) const
{
    const auto entry =
        std::ranges::find_if(entries_, [&](const Entry& e) { return SameName(e.first, name); });
    return entry == entries_.end() ? std::string() : entry->second;
}

void TParamList::SetValue(const std::string& name, const std::string& value)
{
    const auto entry =
        std::ranges::find_if(entries_, [&](const Entry& e) { return SameName(e.first, name); });
    if (entry == entries_.end())
        entries_.emplace_back(name, value);
    else
        entry->second = value;
}
