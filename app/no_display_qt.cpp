#include "app/no_display.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

QtMessageHandler previous = nullptr;

// The context's strings are static: source locations and category names.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};
// The platform plugin's own messages, held until it is clear whether it
// started: they only describe the failure the fatal message then reports.
std::vector<HeldMessage> held;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string WhyNoDisplay() {
    const std::string platform = Variable("QT_QPA_PLATFORM");
    if (!platform.empty()) {
        return "the Qt platform \"" + platform + "\" did not start";
    }
    const std::string display = Variable("DISPLAY");
    if (display.empty()) {
        return Variable("WAYLAND_DISPLAY").empty() ? "no display (DISPLAY is not set)"
                                                   : "no X display (DISPLAY is not set)";
    }
    return "cannot connect to display \"" + display + "\"";
}

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool platformStarted = !QGuiApplication::platformName().isEmpty();
    const bool fromPlatform =
        context.category != nullptr && QString::fromLatin1(context.category).startsWith("qt.qpa");
    if (type == QtFatalMsg && !platformStarted && text.contains("platform plugin")) {
        const std::string line = "comc: cannot open the window: " + WhyNoDisplay() + "\n";
        (void)!write(STDERR_FILENO, line.data(), line.size());
        _exit(1);
    }
    if (type != QtFatalMsg && fromPlatform && !platformStarted) {
        held.push_back(
            {type, context.file, context.line, context.function, context.category, text});
        return;
    }
    for (const HeldMessage& m : held) {
        previous(m.type, QMessageLogContext(m.file, m.line, m.function, m.category), m.text);
    }
    held.clear();
    previous(type, context, text);
}

} // namespace

void ExitPlainlyWithoutDisplay() {
    previous = qInstallMessageHandler(Handle);
}
