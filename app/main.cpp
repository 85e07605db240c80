// The Linux entry: --help and --version answer without a display; any other
// argument is ignored.
#include "app/command_line.h"
#include "app/no_display.h"
#include "app/start.h"
#include "host/standard_streams.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    host::OpenStandardStreams();
    const CommandLine commandLine =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.action) {
    case CommandLineAction::ShowHelp:
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    case CommandLineAction::ShowVersion:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case CommandLineAction::RunPanel:
        break;
    }
    ExitPlainlyWithoutDisplay();
    return StartPanel();
}
