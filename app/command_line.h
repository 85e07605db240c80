// The Linux panel's command line: --help and --version answer and exit; any
// other argument is ignored, so the panel starts exactly as without it.
#pragma once

#include <string>
#include <vector>

enum class CommandLineAction { RunPanel, ShowHelp, ShowVersion };

struct CommandLine {
    CommandLineAction action = CommandLineAction::RunPanel;
};

// `args` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string HelpText();
std::string VersionText();
