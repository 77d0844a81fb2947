/*
 * Turns the text of option values into numbers, sizes, durations, enum values and locations, and
 * raises OptionsError for text that does not fit. The numeric parsers check the form of the text,
 * scale it to the bound's unit, and narrow it to the result type after CheckBounds has accepted
 * it. Parsers with a unit suffix call ParseWholeNumber or ParseNumber with an open bound, since
 * the real limit applies to the scaled value. ParseLocation splits off the server part and leaves
 * its host and port to CheckServer. The functions share no mutable state.
 */
#include "runner/cli/OptionValues.h"

#include "runner/cli/OptionsError.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

std::string Written(double value)
{
    char text[32];
    // Whole values under 1e15 go through an integer, because the shortest form of a double would
    // turn 1000000 into 1e+06. Fractions, larger values and infinities take the double form, which
    // fits in 32 characters.
    const bool whole = value == std::floor(value) && std::abs(value) < 1e15;
    const auto [end, error] = whole
        ? std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(value))
        : std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::to_string(value);
}

// Both bounds are inclusive. A NaN would pass every comparison here, so it has to be refused
// beforehand, as ParseNumber does.
void CheckBounds(const std::string& name, const std::string& text, double value, const ValueLimit& limit)
{
    const std::string unit = *limit.Unit ? std::string(" ") + limit.Unit : "";
    if (value < 0 && limit.Least == 0)
        throw OptionsError(name + " cannot be negative: " + text);
    if (value < limit.Least)
        throw OptionsError(name + " " + text + " is less than " + Written(limit.Least) + unit +
                           (limit.LeastReason ? std::string(": ") + limit.LeastReason : std::string()));
    if (value > limit.Most)
        throw OptionsError(name + " " + text + " is more than " + Written(limit.Most) + unit + ": " +
                           limit.Reason);
}


std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    // The <= lets a separator at the end yield a last empty part: "a," gives "a" and "". Empty
    // text gives one empty part, so the result is never an empty vector.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(separator, at), text.size());
        parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

std::string BoundsText(const ValueLimit& limit)
{
    return Written(limit.Least) + " to " + Written(limit.Most) + (*limit.Unit ? " " : "") + limit.Unit;
}

std::int64_t ParseWholeNumber(const std::string& name, const std::string& text, const ValueLimit& limit)
{
    // The sign is set aside for the digit check alone; from_chars reads it with the digits. A
    // leading + or a space is refused.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        throw OptionsError(name + " needs a whole number, not \"" + text + "\"");
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Beyond 64 bits is beyond every bound.
    const double value = error == std::errc() ? static_cast<double>(number) : negative ? -HUGE_VAL : HUGE_VAL;
    CheckBounds(name, text, value, limit);
    return number;
}

double ParseNumber(const std::string& name, const std::string& text, const ValueLimit& limit,
                   const std::string& what)
{
    double value = 0;
    // from_chars ignores the locale and leaves value untouched when the number is out of range,
    // which is why strtod has to tell too large from too small below.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Out of a double's range is out of every bound, on the side it is out on (1e-400 is as good as 0);
    // not a number is no value.
    if (error == std::errc::result_out_of_range) {
        const double huge = text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        // 1e-400 comes back from strtod below 1 and becomes a zero with the text's sign; 1e400
        // comes back infinite and stays so for CheckBounds.
        value = std::abs(std::strtod(text.c_str(), nullptr)) < 1 ? std::copysign(0.0, huge) : huge;
    }
    else if (error != std::errc() || std::isnan(value))
        throw OptionsError(name + " needs " + what + ", not \"" + text + "\"");
    // Text left over after a number, as in "5x", is refused here, also when the number itself was
    // out of range.
    if (end != text.data() + text.size())
        throw OptionsError(name + " needs " + what + ", not \"" + text + "\"");
    CheckBounds(name, text, value, limit);
    return value;
}

std::chrono::microseconds ParseDuration(const std::string& name, const std::string& text,
                                        const ValueLimit& limit)
{
    static const std::pair<const char*, double> units[] = {{"ms", 1e-3}, {"s", 1}, {"m", 60}, {"h", 3600}};
    const std::string what = "a time such as 90s, 5m, 1h or 500ms";
    // The unit starts at the first character that cannot belong to a number, so "1e3ms" splits
    // into "1e3" and "ms", and "90" has no unit and counts as seconds.
    const std::size_t unitAt = text.find_first_not_of("0123456789.eE+-");
    const std::string number = text.substr(0, unitAt);
    const std::string unit = unitAt == std::string::npos ? "s" : text.substr(unitAt);
    const auto known = std::find_if(std::begin(units), std::end(units),
                                    [&](const auto& candidate) { return unit == candidate.first; });
    if (number.empty() || known == std::end(units))
        throw OptionsError(name + " needs " + what + ", not \"" + text + "\"");
    // The open bound leaves ParseNumber to check the form only: a limit in seconds says nothing
    // about the 500 in "500ms".
    const ValueLimit any{-HUGE_VAL, HUGE_VAL, "", ""};
    const double seconds = ParseNumber(name, number, any, what) * known->second;
    // The bound holds for the value in seconds, whatever unit it was given in.
    CheckBounds(name, text, seconds, limit);
    // Rounding rather than truncating keeps a product just under a whole microsecond from losing
    // one. "500ms" is 0.5 seconds here and returns 500000.
    return std::chrono::microseconds(std::llround(seconds * 1e6));
}

std::vector<std::size_t> ParseBlobSizes(const std::string& name, const std::string& text)
{
    const std::vector<std::string> parts = Split(text, ',');
    if (parts.size() > 4)
        throw OptionsError(name + " takes at most four sizes, one a blob");
    std::vector<std::size_t> sizes;
    for (const std::string& size : parts) {
        const std::size_t digits = size.find_first_not_of("0123456789");
        const std::string unit = digits == std::string::npos ? "" : size.substr(digits);
        // A factor of 1 with a unit present marks an unknown unit, which the next check refuses.
        // The match is exact, so "k" and "KB" are unknown too.
        const double factor = unit == "K" ? 1 << 10 : unit == "M" ? 1 << 20 : unit == "G" ? 1 << 30 : 1;
        if ((!unit.empty() && factor == 1) || digits == 0)
            throw OptionsError(name + " takes sizes such as 512, 64K, 8M or 1M,1K,1K,1K, not \"" + text +
                               "\"");
        const ValueLimit any{0, HUGE_VAL, "", ""};
        // The product is a double, so a large count times 1 << 30 cannot overflow an integer
        // before the bound is checked. "8M" becomes 8 * 1048576 = 8388608. An empty part, as in
        // "1K,,1K", is raised by ParseWholeNumber.
        const double bytes =
            static_cast<double>(ParseWholeNumber(name, size.substr(0, digits), any)) * factor;
        CheckBounds(name, size, bytes, Limits::BlobSize);
        sizes.push_back(static_cast<std::size_t>(bytes));
    }
    return sizes;
}

std::int32_t ParseRowsPerTransaction(const std::string& name, const std::string& text)
{
    // The cast keeps the value as long as the limit's bounds fit in 32 bits; the same holds for
    // ParseBatch.
    return static_cast<std::int32_t>(ParseWholeNumber(name, text, Limits::RowsPerTransaction));
}

std::int32_t ParseBatch(const std::string& name, const std::string& text)
{
    return static_cast<std::int32_t>(ParseWholeNumber(name, text, Limits::Batch));
}

Writer ParseWriter(const std::string& name, const std::string& text)
{
    // Names are compared exactly, case included, as in ParseBlobType and ParseOnOff.
    if (text == "window")
        return Writer::Window;
    if (text == "runner")
        return Writer::Runner;
    throw OptionsError(name + " is window or runner, not \"" + text + "\"");
}

TBlobType ParseBlobType(const std::string& name, const std::string& text)
{
    if (text == "segmented")
        return TBlobType::Segmented;
    if (text == "stream")
        return TBlobType::Stream;
    throw OptionsError(name + " is segmented or stream, not \"" + text + "\"");
}

std::size_t ParseSegmentSize(const std::string& name, const std::string& text)
{
    // 64K, the size that users know, is one byte more than a call takes: it stands for the most.
    if (text == "64K")
        return MaxBlobSegment;
    const bool kibibytes = !text.empty() && text.back() == 'K';
    const ValueLimit any{0, HUGE_VAL, "", ""};
    const std::string digits = kibibytes ? text.substr(0, text.size() - 1) : text;
    // Checking the digits before ParseWholeNumber lets a lone "K", a minus sign or another unit
    // get the message that shows the accepted forms.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        throw OptionsError(name + " takes bytes such as 4096, 4K or 64K, not \"" + text + "\"");
    const double bytes = static_cast<double>(ParseWholeNumber(name, digits, any)) * (kibibytes ? 1024 : 1);
    // The bound is checked on bytes, after the factor: "4K" is compared as 4096.
    CheckBounds(name, text, bytes, Limits::SegmentSize);
    return static_cast<std::size_t>(bytes);
}

std::int32_t ParsePageSize(const std::string& name, const std::string& text)
{
    const ValueLimit any{0, HUGE_VAL, "", ""};
    const std::int64_t size = ParseWholeNumber(name, text, any);
    // The list of accepted sizes is the real bound, and it also makes the cast to 32 bits exact.
    if (size != 4096 && size != 8192 && size != 16384 && size != 32768)
        throw OptionsError(name + " is 4096, 8192, 16384 or 32768, not " + text);
    return static_cast<std::int32_t>(size);
}

bool ParseOnOff(const std::string& name, const std::string& text)
{
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    throw OptionsError(name + " is on or off, not \"" + text + "\"");
}

EngineChoice ParseEngine(const std::string& name, const std::string& text)
{
    if (text.empty())
        throw OptionsError(name + " is 3, 4, 5 or a Firebird runtime's folder, not empty");
    // One character that is not a digit makes the text a folder, so "./5" is a path while "5" is a
    // version. The unsigned char parameter keeps isdigit defined for bytes above 127.
    if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return {EngineChoice::Kind::Folder, 0, text};
    // The length is tested first so that stoi never sees a number too long for an int, which would
    // raise a standard exception instead of OptionsError.
    if (text.size() > 2 || std::stoi(text) < SystemMajorVersion)
        throw OptionsError(name + " is 3, 4, 5 or a Firebird runtime's folder, not " + text);
    const int major = std::stoi(text);
    if (major == SystemMajorVersion)
        return {};
    return {EngineChoice::Kind::Installed, major, {}};
}

void CheckServer(const std::string& name, const std::string& server)
{
    // An IPv6 address is bracketed, since it has colons of its own.
    const std::size_t hostEnd = !server.empty() && server[0] == '[' ? server.find(']') + 1 : server.find('/');
    // An unclosed bracket makes find return npos, and npos + 1 wraps to 0, so the host is empty
    // and refused below. Without a slash hostEnd is npos and the host is the whole text.
    const std::string host = server.substr(0, hostEnd);
    if (host.empty() || host == "[]" || (server[0] == '[' && hostEnd == 0))
        throw OptionsError(name + " " + server + " names no host");
    if (hostEnd == std::string::npos || hostEnd == server.size())
        return;
    if (server[hostEnd] != '/')
        throw OptionsError(name + " " + server + ": a port follows the host after a /");
    // For "[::1]/3050" hostEnd is 5 and the port text is "3050". An empty port, as in "host/",
    // fails as no whole number.
    ParseWholeNumber(name + " " + server + ": the port", server.substr(hostEnd + 1), Limits::Port);
}

DatabaseLocation ParseLocation(const std::string& name, const std::string& text)
{
    // The colon search starts at the closing bracket to skip the address's own colons:
    // "[::1]/3050:a.fdb" splits at index 10. With no closing bracket it starts at 0, leaving a
    // server of "[", which CheckServer refuses.
    const std::size_t bracket = !text.empty() && text[0] == '[' ? text.find(']') : 0;
    const std::size_t colon = text.find(':', bracket == std::string::npos ? 0 : bracket);
    // A leading / or . is tested before the colon counts, so such a path may contain colons. Empty
    // text returns an empty location without raising.
    if (text.empty() || text[0] == '/' || text[0] == '.' || colon == std::string::npos)
        return {"", text};
    // The first colon found splits the text; later ones stay in the file part.
    DatabaseLocation location{text.substr(0, colon), text.substr(colon + 1)};
    if (location.Server.empty())
        throw OptionsError(name + " " + text +
                           " names no host before its colon: give host:path, or a "
                           "file path for the embedded engine");
    if (location.File.empty())
        throw OptionsError(name + " " + text + " names no database after its colon: give host:path");
    CheckServer(name, location.Server);
    return location;
}
