#include "app/command_line.h"

#include "comc_version.h"

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) {
        return {};
    }
    const std::string& first = args.front();
    // The first word decides, so "--help --bogus" still helps.
    if (first == "-h" || first == "--help") {
        return {CommandLineAction::ShowHelp};
    }
    if (first == "--version") {
        return {CommandLineAction::ShowVersion};
    }
    // Scripts and launchers pass arguments the panel never took; they change nothing.
    return {};
}

std::string HelpText() {
    return "usage: comc [--help | --version]\n"
           "Control panel for a remote-control unit on a serial port.\n"
           "\n"
           "  --help         print this help, then exit\n"
           "  --version      print the version, then exit\n"
           "Other arguments are ignored.\n"
           "\n"
           "Key names and the devices behind COM1 to COM8 come from the first of these\n"
           "files that exists:\n"
           "  comc.ini beside the executable\n"
           "  $XDG_CONFIG_HOME/comc/comc.ini (default ~/.config/comc/comc.ini)\n"
           "  comc/comc.ini in each directory of $XDG_CONFIG_DIRS (default /etc/xdg)\n"
           "See comc(1).\n";
}

std::string VersionText() {
    return "comc " COMC_VERSION "\n";
}
