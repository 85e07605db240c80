#include "ui/application.h"

#include "host/host.h"
#include "ui/form.h"
#include "ui/qt/native.h"

#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>

#include <csignal>

namespace ui {

namespace {

// Qt reads options such as -platform or -style from argv; the panel takes no
// arguments, so Qt sees only a program name and the platform chosen below.
int qtArgc = 1;
char programName[] = "comc";
char platformOption[] = "-platform";
// X first, Wayland should the X server not answer.
char xThenWayland[] = "xcb;wayland";
char* qtArgv[] = {programName, nullptr, nullptr, nullptr};

bool IsSet(const char* name) {
    return !qEnvironmentVariableIsEmpty(name);
}

// A Wayland compositor places a window where it likes and lets later windows
// cover it, and Qt, left to itself, picks Wayland in a Wayland session. On the
// session's X server (Xwayland) the window manager may keep the window's place
// and its staying on top, so the panel goes there when there is one, unless
// the user chose a platform.
void PreferXInWaylandSession() {
    const bool waylandSession =
        IsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    if (qtArgc == 1 && waylandSession && IsSet("DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
        qtArgv[qtArgc++] = platformOption;
        qtArgv[qtArgc++] = xThenWayland;
    }
}

// With MIT-SHM, Qt's X11 backing store waits for a server round trip before
// it repaints any area it handed over since the last wait, and a key repaints
// on hover, press and release: every click sat through two round trips before
// its byte went out. This window's repaints are a few kilobytes, cheaper
// through the socket than that wait.
void KeepPaintingOffSharedMemory() {
    qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace

// A program a signal asked to end ends by that signal once its windows, and
// the port they hold, are freed, so whoever started it sees why it ended.
void TApplication::NativeDeleter::operator()(Native* native) const {
    const int endedBy = native->ending != nullptr ? native->ending->Caught() : 0;
    delete native;
    if (endedBy != 0) {
        std::signal(endedBy, SIG_DFL);
        std::raise(endedBy);
    }
}

void TApplication::Initialize() {
    if (native_ == nullptr) {
        native_.reset(new Native);
    }
    if (QApplication::instance() == nullptr) {
        KeepPaintingOffSharedMemory();
        PreferXInWaylandSession();
        native_->app = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
    // Every window shows the program's icon, when the executable carries one.
    // It is read as what it is: left to guess, Qt would look the resource up
    // in its MIME database and load every image-format plugin to ask each one.
    const QString iconFile = QStringLiteral(":/MAINICON");
    if (QFile::exists(iconFile)) {
        QImageReader icon(iconFile, "ico");
        icon.setAutoDetectImageFormat(false);
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon.read())));
    }
}

void TApplication::Run() {
    if (mainForm_ == nullptr) {
        return;
    }
    mainForm_->Show();
    native_->ending = std::make_unique<qt::EndOnSignal>();
    QApplication::exec();
}

std::string TApplication::ExeName() const {
    return host::ExecutablePath();
}

void TApplication::ShowException(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QString(), QString::fromStdString(message),
                    QMessageBox::Ok, mainForm_ != nullptr ? qt::Widget(*mainForm_) : nullptr);
    box.exec();
}

namespace {

void ShowBox(QMessageBox::Icon icon, const std::string& text, const std::string& caption,
             const TForm* mainForm) {
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, mainForm != nullptr ? qt::Widget(*mainForm) : nullptr);
    box.exec();
}

} // namespace

void TApplication::MessageBox(const std::string& text, const std::string& caption) {
    ShowBox(QMessageBox::NoIcon, text, caption, mainForm_);
}

void TApplication::ErrorBox(const std::string& text, const std::string& caption) {
    ShowBox(QMessageBox::Critical, text, caption, mainForm_);
}

} // namespace ui
