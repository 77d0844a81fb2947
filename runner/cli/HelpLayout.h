#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

// --help's layout: an option's value after its name, what it excludes after its help, and the ways to
// call the program as the usage.
class HelpLayout : public CLI::Formatter {
public:
    HelpLayout();

    // The ways to call the program, then what it does.
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_description(const CLI::App* app) const override;
    // One blank line between the groups, which make_groups puts in.
    std::string make_group(std::string group, bool positional,
                           std::vector<const CLI::Option*> options) const override;
    std::string make_positionals(const CLI::App* app) const override;
    std::string make_option_desc(const CLI::Option* option) const override;
};

// What --help says after the options: how a run ends, what it refuses, the bounds of the values and
// the exit statuses.
std::string HelpFooter();
