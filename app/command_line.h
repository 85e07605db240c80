// The Linux panel's command line: it takes no arguments, only --help and --version.
#pragma once

#include <string>
#include <vector>

enum class CommandLineAction { RunPanel, ShowHelp, ShowVersion, RefuseUsage };

struct CommandLine {
    CommandLineAction action = CommandLineAction::RunPanel;
    std::string problem; // what was wrong, for RefuseUsage
};

// `args` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();
std::string HelpText();
std::string VersionText();
