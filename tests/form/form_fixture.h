// The real main window on Qt's offscreen platform, talking to a pty. The window
// reads the caption file beside the test executable, so the tests of one
// executable run in one process, one after another.
#pragma once

#include "comc/comc.h"
#include "tests/support/pty_pair.h"
#include "ui/application.h"

#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace formtest {

inline const std::string kOpen = "打开";
inline const std::string kClose = "关闭";

// A fresh application object and main window per test, with the caption file
// that sits beside the test executable put in place first.
class FormTest : public ::testing::Test {
protected:
    serialtest::PtyPair line;

    // Where the window looks for its caption file (once the panel is started).
    static std::filesystem::path CaptionPath();

    // Starts the panel after `place` has put whatever it likes at CaptionPath().
    void StartPanelWith(const std::function<void(const std::filesystem::path&)>& place);
    void StartPanel(const std::string& captionFile);
    // COM1 maps to the pty, COM3 to a device that does not exist.
    void StartPanel();

    void TearDown() override;

    static void Click(ui::TControl* control);
    static void ClickKey(int key);
    static void ChooseMode(int mode);
    static void ChoosePort(int item);

    // Runs `action`, expecting it to raise a modal box, and dismisses the box
    // with its OK button as soon as it shows. Returns the text the box showed,
    // empty when none came up.
    static QString DismissModalDuring(const std::function<void()>& action);
    // Whether the last box that came up showed the error icon.
    static bool LastModalHadErrorIcon() { return lastModalHadErrorIcon_; }

    // Clicks "打开" and expects the port to open.
    static void OpenPort();

private:
    std::unique_ptr<ui::TApplication> app_;
    static bool lastModalHadErrorIcon_;
};

} // namespace formtest
