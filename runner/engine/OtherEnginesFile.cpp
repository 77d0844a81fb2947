/*
 * Explains a database file by its on-disk structure, looked up in one table of engines: MadeBy
 * names the maker, Opens picks the engines to suggest. The answer stays empty when no structure
 * can be read or when the running client's major version is among the openers.
 */
#include "runner/engine/OtherEnginesFile.h"

#include "platform/db/ClientLibrary.h"
#include "platform/db/OnDiskStructure.h"

#include <optional>

namespace {

// The newest on-disk structure that each Firebird makes, and the oldest that it opens.
struct EngineStructures {
    int Engine;
    OnDiskStructure Makes;
    OnDiskStructure OpensFrom;
};
// Kept oldest first: MadeBy takes the first and last rows as its bounds.
constexpr EngineStructures Engines[] = {{3, {12, 0}, {12, 0}}, {4, {13, 0}, {13, 0}}, {5, {13, 1}, {13, 0}}};

bool Before(const OnDiskStructure& a, const OnDiskStructure& b)
{
    return a.Major != b.Major ? a.Major < b.Major : a.Minor < b.Minor;
}

// Within one major version, a newer engine opens the older minor ones.
bool Opens(const EngineStructures& engine, const OnDiskStructure& ods)
{
    // So 13.0 suits engines 4 and 5, but 13.1 only 5, as 4 makes no more than 13.0.
    return ods.Major == engine.Makes.Major && !Before(engine.Makes, ods) && !Before(ods, engine.OpensFrom);
}

std::string MadeBy(const OnDiskStructure& ods)
{
    for (const EngineStructures& engine : Engines)
        if (ods.Major == engine.Makes.Major && ods.Minor == engine.Makes.Minor)
            return "Firebird " + std::to_string(engine.Engine);
    if (Before(ods, Engines[0].OpensFrom))
        return "a Firebird older than 3";
    if (Before(Engines[std::size(Engines) - 1].Makes, ods))
        return "a Firebird newer than 5";
    // A structure between two rows, such as 12.2, lands here and counts as Firebird 3's.
    return "Firebird " + std::to_string(ods.Major == 12 ? 3 : 4);
}

}  // namespace

std::string OtherEnginesFile(const std::string& file)
{
    const std::optional<OnDiskStructure> ods = ReadOnDiskStructure(file);
    if (!ods)
        return {};
    const int running = ClientLibraryMajorVersion();
    std::string openers;
    for (const EngineStructures& engine : Engines) {
        if (!Opens(engine, *ods))
            continue;
        // The structure is then no obstacle, so openers gathered so far are dropped.
        if (engine.Engine == running)
            return {};
        openers += (openers.empty() ? "--engine " : " or --engine ") + std::to_string(engine.Engine);
    }
    return file + " was made by " + MadeBy(*ods) + " (ODS " + ods->Text() +
        "): " + (openers.empty() ? "no engine of this program opens it" : openers + " opens it");
}
