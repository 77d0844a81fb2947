#pragma once

#include <string>
#include <utility>
#include <vector>

// An ordered list of name=value entries, such as a connection's parameter list. Names are compared
// without regard to ASCII letter case; setting a name replaces its entry where it stands or appends.
class TParamList {
public:
    using Entry = std::pair<std::string, std::string>;

    TParamList() = default;
    TParamList(std::initializer_list<Entry> entries) : entries_(entries) { }

    const std::vector<Entry>& Entries() const { return entries_; }
    // The value of the first entry of that name; empty when there is none.
    std::string Value(const std::string& name) const;
    void SetValue(const std::string& name, const std::string& value);

private:
    std::vector<Entry> entries_;
};
