/*
 * Expands the --vary arguments into experiment cells, one for each combination of the listed
 * values. ParseVary first checks every dimension against the option records, the earlier
 * dimensions and the options already given, while it bounds the number of cells. It then builds
 * the combinations from copies of the baseline and numbers those whose names repeat. Building
 * starts after all the checks of the arguments, so an excessive product is refused before any
 * cells are made.
 */
#include "runner/cli/OptionVary.h"

#include "runner/cli/OptionRecord.h"
#include "runner/cli/OptionValues.h"
#include "runner/cli/OptionsError.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// The record whose dimension is name; null for none.
const OptionRecord* DimensionOf(const std::string& name)
{
    // The result points into the range that OptionRecords() gives, so those records must outlive
    // its use.
    for (const OptionRecord& record : OptionRecords())
        if (record.Vary && name == record.Vary->Name)
            return &record;
    return nullptr;
}

std::string DimensionNames()
{
    const std::vector<const VaryDimension*> dimensions = VaryDimensions();
    std::string names;
    // Testing for the first name before the last gives a single name no "or"; three names read "a,
    // b or c".
    for (std::size_t i = 0; i < dimensions.size(); ++i)
        names += (i == 0                           ? ""
                      : i + 1 == dimensions.size() ? " or "
                                                   : ", ") +
            std::string(dimensions[i]->Name);
    return names;
}

}  // namespace

std::vector<ExperimentCell> ParseVary(const std::vector<std::string>& dimensions,
                                      const ExperimentCell& baseline, const std::set<std::string>& given)
{
    std::vector<std::pair<const VaryDimension*, std::vector<std::string>>> values;
    // A double cannot wrap around as the sizes multiply. Split returns at least one part, so the
    // product never drops to 0.
    double cells = 1;
    for (const std::string& dimension : dimensions) {
        const std::size_t equals = dimension.find('=');
        const std::string name = dimension.substr(0, equals);
        const OptionRecord* option = DimensionOf(name);
        if (equals == std::string::npos || !option)
            throw OptionsError("--vary takes NAME=V1,V2,... with NAME " + DimensionNames() + ", not \"" +
                               dimension + "\"");
        if (std::any_of(values.begin(), values.end(),
                        [&](const auto& seen) { return seen.first->Name == name; }))
            throw OptionsError("--vary " + name + " is given twice");
        if (given.count(option->Name))
            throw OptionsError("--vary " + name + " and " + option->Name +
                               " set the same thing: give one of them");
        values.emplace_back(option->Vary, Split(dimension.substr(equals + 1), option->Vary->Separator));
        cells *= static_cast<double>(values.back().second.size());
        // The text argument is worded to complete CheckBounds' sentence: "--vary makes 12 cells,
        // which is more than ...".
        CheckBounds("--vary", "makes " + Written(cells) + " cells, which", cells, Limits::Cells);
    }

    // With no dimensions the baseline is returned as the one cell.
    std::vector<ExperimentCell> made{baseline};
    for (const auto& [dimension, list] : values) {
        std::vector<ExperimentCell> next;
        // Each pass multiplies the cells by one dimension, and the last dimension changes fastest:
        // A=1,2 with B=x,y gives "A=1 B=x", "A=1 B=y", "A=2 B=x", "A=2 B=y".
        for (const ExperimentCell& cell : made)
            for (const std::string& value : list) {
                ExperimentCell varied = cell;
                varied.Values.emplace_back(dimension->Name, value);
                varied.Name += (varied.Name.empty() ? "" : " ") + std::string(dimension->Name) + "=" + value;
                dimension->Set(varied, value);
                next.push_back(std::move(varied));
            }
        made = std::move(next);
    }
    // Cells of the same values (an A/A experiment) are told apart by their number among them.
    std::map<std::string, int> seen;
    // The count is looked up under the name before the suffix is added, so A=1,1,1 gives "A=1",
    // "A=1 #2" and "A=1 #3".
    for (ExperimentCell& cell : made)
        if (const int earlier = seen[cell.Name]++; earlier > 0)
            cell.Name += " #" + std::to_string(earlier + 1);
    return made;
}
