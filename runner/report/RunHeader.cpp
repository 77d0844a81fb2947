/*
 * Puts a run's circumstances into one line of text. RunHeader says what the database is and who
 * connects, then appends LoadInWords, which gives clients, amount, warm-up, transaction size and
 * pacing in that order.
 */
#include "runner/report/RunHeader.h"

#include "runner/report/ReportText.h"

#include <algorithm>
#include <chrono>

namespace {

std::string Seconds(std::chrono::microseconds duration)
{
    const double seconds = std::chrono::duration<double>(duration).count();
    // Whole seconds are printed in full, as three significant digits would turn 1234 s into
    // 1.23e+03 s. Others are shortened: 1500000 microseconds give "1.5 s".
    return (seconds == static_cast<double>(static_cast<long long>(seconds)) ? Format("%.0f", seconds)
                                                                            : Format("%.3g", seconds)) +
        " s";
}

}  // namespace

std::string LoadInWords(const LoadShape& load, std::int32_t unitRows)
{
    // A count's transaction holds no more than the count's rows.
    const std::int64_t rowsATransaction =
        load.Duration || load.Count == 0 ? unitRows : std::min<std::int64_t>(unitRows, load.Count);
    // With unitRows 10, a count of 300 reads "300 rows", but a count of 1 leaves one row a
    // transaction and reads "1 inserts".
    const char* const rows = rowsATransaction > 1 ? " rows" : " inserts";
    std::string words = std::to_string(load.Clients) + (load.Clients == 1 ? " client, " : " clients, ");
    words += load.Duration ? Seconds(*load.Duration) : std::to_string(load.Count) + rows;
    if (load.Clients > 1)
        words += " each";
    // If both kinds of warm-up are set, the count is the one told.
    if (load.WarmupCount > 0)
        words += " after a warm-up of " + std::to_string(load.WarmupCount) + rows;
    else if (load.WarmupDuration)
        words += " after a warm-up of " + Seconds(*load.WarmupDuration);
    if (rowsATransaction > 1)
        words += ", " + std::to_string(rowsATransaction) + " a transaction";
    // A rate takes the pause's place in the text.
    if (load.Rate)
        words += Format(", at %g rows/s in all", *load.Rate);
    else
        words += Format(", pause %g ms", std::chrono::duration<double, std::milli>(load.Pause).count());
    return words;
}

std::string RunHeader(const LoadShape& load, std::int32_t unitRows, const std::optional<ServerFacts>& facts,
                      const DatabaseTarget& target)
{
    // Said in both cases, even when the database gave no facts.
    const std::string as = "as " + target.UserInWords();
    std::string header = facts ? "Firebird " + facts->EngineVersion + ", " +
            (facts->Embedded() ? std::string("embedded") : "server (" + facts->RemoteProtocol + ")") + ", " +
            as + ", page size " + std::to_string(facts->PageSize) + ", forced writes " +
            (facts->ForcedWrites ? "on" : "off")
                               : "the database did not say what it is, " + as;
    return header + "; " + LoadInWords(load, unitRows);
}
