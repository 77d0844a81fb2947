#pragma once

#include "runner/cli/CommandLine.h"
#include "runner/cli/ValueLimits.h"
#include "runner/experiment/ExperimentPlan.h"

#include <string>
#include <vector>

// Every option of the runner as one record, from which parsing, --help (and so the manual page),
// --config's keys, "did you mean", --vary's dimensions, the bounds' list and the scope checks come.

// What the options' values go into as they are read: the command line, and each --vary as given,
// read once all options are known.
struct OptionsRead {
    CommandLine& Options;
    std::vector<std::string> Varied;
};

enum class OptionKind {
    // One value, given once: a second would silently win over the first.
    Value,
    // A value that may be given again, each taken in turn.
    Repeated,
    Flag,
};

// Where an option may be given.
enum class OptionScope {
    Both,
    // A single run only, not an experiment over --vary.
    Run,
    // An experiment only.
    Experiment,
    // The creation of a new database only (--create).
    Creation,
    // compare's own.
    Compare,
};

// A bound that the option's value is checked against.
struct OptionBound {
    const ValueLimit* Limit;
    // After the option's name in the help's list of bounds: " N" for --warmup's count.
    const char* Qualifier = "";
    // The arguments that give a number in the bound's unit, for its test; {name, number} when null,
    // and none for a number that no arguments give exactly.
    std::vector<std::string> (*Arguments)(const std::string& number) = nullptr;
};

// What the help says of the default: the value a default-constructed CommandLine holds, as the option
// takes it ("10000"), or where the default is no value, what happens without it ("the engine's").
struct OptionDefault {
    std::string (*Value)(const CommandLine& options) = nullptr;
    std::string (*Without)() = nullptr;
};

// A dimension of --vary: the cells take its values as its option's would.
struct VaryDimension {
    const char* Name;
    // What the help says of its values beside its name; none where nothing needs saying.
    const char* Syntax = nullptr;
    // Two values that it takes.
    const char* Example;
    // Between its values: blob sizes have commas of their own.
    char Separator = ',';
    // Values of its own rather than its option's: mode's place of the database, not a location.
    bool OwnValues = false;
    void (*Set)(ExperimentCell& cell, const std::string& value);
};

struct OptionRecord {
    const char* Name;
    const char* Group;
    OptionKind Kind;
    // The value's name in the help ("N", "FILE"); empty for a flag.
    const char* ValueName;
    // "{default}" stands where the help says the default.
    const char* Help;
    OptionScope Scope = OptionScope::Both;
    OptionDefault Default = {};
    std::vector<OptionBound> Bounds = {};
    // The option of a plain run that --vary's dimension sets; none when not a dimension.
    const VaryDimension* Vary = nullptr;
    void (*Take)(OptionsRead& read, const std::string& value) = nullptr;
    // An option that cannot be given with this one, and what to give instead.
    const char* Excludes = nullptr;
    const char* Instead = nullptr;
    // Taken from a --config file too.
    bool Configurable = true;

    // "default 10000", "default: the engine's"; empty where the help says none.
    std::string DefaultText() const;
    // The help with its default in place.
    std::string HelpText() const;
};

// In the order --help lists them, the run's options before compare's.
const std::vector<OptionRecord>& OptionRecords();

// The dimensions of --vary, in the order of their options.
std::vector<const VaryDimension*> VaryDimensions();
