// comc-probe: times a GUI program from outside, on the X display in $DISPLAY.
//
//   comc-probe startup --watch X,Y,W,H [--quiet-ms N] -- PROGRAM [ARGS...]
//       starts PROGRAM and prints, as one line of JSON, when its window was
//       mapped, when the watched part of it (client coordinates) showed its
//       final pixels, when the program went idle, its CPU time and resident
//       memory then; keeps it running until standard input ends.
//   comc-probe clicks --fd N --origin X,Y [--count N] [--settle-ms N] [--base HEX]
//       clicks the key buttons of a window whose client area is at X,Y and
//       times each click until its command byte is readable on descriptor N.
//   comc-probe exec-to-wire --fd N [--count N] [--expect HEX] -- PROGRAM [ARGS...]
//       starts PROGRAM N times and times each run from the start until its
//       byte is readable on descriptor N (no display needed).
#include "bench/probe/clicks.h"
#include "bench/probe/exec_to_wire.h"
#include "bench/probe/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

int Usage() {
    std::fputs("usage: comc-probe startup --watch X,Y,W,H [--quiet-ms N] -- PROGRAM [ARGS...]\n"
               "       comc-probe clicks --fd N --origin X,Y [--count N] [--settle-ms N] "
               "[--base HEX]\n"
               "       comc-probe exec-to-wire --fd N [--count N] [--expect HEX] -- PROGRAM "
               "[ARGS...]\n",
               stderr);
    return 2;
}

bool ParseInts(const char* text, int* out, int count) {
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = static_cast<int>(std::strtol(text, &end, 0));
        if (end == text || (i + 1 < count ? *end != ',' : *end != '\0')) {
            return false;
        }
        text = end + 1;
    }
    return true;
}

int Startup(int argc, char** argv) {
    probe::StartupOptions options;
    bool watched = false;
    int i = 0;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) {
            return Usage();
        }
        const char* value = argv[++i];
        if (arg == "--watch") {
            int r[4];
            if (!ParseInts(value, r, 4)) {
                return Usage();
            }
            options.watch = {r[0], r[1], r[2], r[3]};
            watched = true;
        } else if (arg == "--quiet-ms" && ParseInts(value, &options.quietMs, 1)) {
        } else {
            return Usage();
        }
    }
    for (; i < argc; ++i) {
        options.command.push_back(argv[i]);
    }
    if (!watched || options.command.empty()) {
        return Usage();
    }
    return probe::RunStartup(options);
}

int Clicks(int argc, char** argv) {
    probe::ClickOptions options;
    for (int i = 0; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const char* value = argv[i + 1];
        int origin[2];
        if (arg == "--fd" && ParseInts(value, &options.masterFd, 1)) {
        } else if (arg == "--origin" && ParseInts(value, origin, 2)) {
            options.windowX = origin[0];
            options.windowY = origin[1];
        } else if (arg == "--count" && ParseInts(value, &options.count, 1)) {
        } else if (arg == "--settle-ms" && ParseInts(value, &options.settleMs, 1)) {
        } else if (arg == "--base" && ParseInts(value, &options.base, 1)) {
        } else {
            return Usage();
        }
    }
    if (argc % 2 != 0 || options.masterFd < 0) {
        return Usage();
    }
    return probe::RunClicks(options);
}

int ExecToWire(int argc, char** argv) {
    probe::ExecToWireOptions options;
    int i = 0;
    for (; i + 1 < argc && std::string(argv[i]) != "--"; i += 2) {
        const std::string arg = argv[i];
        const char* value = argv[i + 1];
        if (arg == "--fd" && ParseInts(value, &options.masterFd, 1)) {
        } else if (arg == "--count" && ParseInts(value, &options.count, 1)) {
        } else if (arg == "--expect" && ParseInts(value, &options.expect, 1)) {
        } else {
            return Usage();
        }
    }
    if (i >= argc || std::string(argv[i]) != "--" || options.masterFd < 0) {
        return Usage();
    }
    for (++i; i < argc; ++i) {
        options.command.push_back(argv[i]);
    }
    if (options.command.empty()) {
        return Usage();
    }
    return probe::RunExecToWire(options);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    try {
        if (command == "startup") {
            return Startup(argc - 2, argv + 2);
        }
        if (command == "clicks") {
            return Clicks(argc - 2, argv + 2);
        }
        if (command == "exec-to-wire") {
            return ExecToWire(argc - 2, argv + 2);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "comc-probe: %s\n", e.what());
        return 1;
    }
    return Usage();
}
