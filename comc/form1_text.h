// Every word the window shows, in one table: a translation of the window is
// this file and form1_text.cpp. The form's layout (form1_layout.h) places them.
#pragma once

#include "serial/port.h"
#include "serial/unit_port.h"
#include "serial/work_mode.h"

#include <array>
#include <string>

namespace form1 {

constexpr const char* Caption = "遥控器控制程序-青石工作室-www.qingshi-studio.example";

constexpr const char* RadioGroup1Caption = "工作模式";
// The work modes' captions, in serial::WorkModes order.
constexpr std::array<const char*, 2> RadioGroup1Items = {"学习", "发码"};
static_assert(RadioGroup1Items.size() == serial::WorkModes.size(), "a caption per work mode");

constexpr const char* ModeCaption(serial::WorkMode mode) {
    return RadioGroup1Items[static_cast<std::size_t>(serial::ModeNumber(mode))];
}

constexpr const char* Button1Caption = "打开";
// Button1's caption while a port is open: a click then closes it.
constexpr const char* Button1CaptionWhileOpen = "关闭";

constexpr const char* Label2Caption = "通信口:";

// Label1 also heads each reply shown (see reply_text.h).
constexpr const char* Label1Caption = "返回值:";

// Label3, beside the button, when an open port's device went away (an
// adapter pulled out): lost, the panel waiting for it, then back.
constexpr const char* PortLostText = "已断开，等待插回";
constexpr const char* PortBackText = "已重新连接";
// The line on standard error, after the device's name.
constexpr const char* PortLostLine = " 已断开";
constexpr const char* PortBackLine = " 已重新连接";
// Around the system's own message for what the port saw.
constexpr const char* SystemMessageOpen = "（系统信息：";
constexpr const char* SystemMessageClose = "）";

// The first line of the box a failed open shows, and of its line on standard error.
constexpr const char* ErrorHeading = "Error!";

// Why no port was opened when the list has no item chosen.
constexpr const char* NoPortChosen = "没有选择通信口。";

// One line naming the device and the cause, with what to do about it,
// followed by the system's own message for the error.
std::string OpenFailureText(const serial::OpenFailure& failure);

// An item as the dropped list shows it: its text, the device it opens and
// what is known of it ("COM1  /dev/ttyS0  （不存在）").
std::string DroppedText(const serial::PortItem& item);

} // namespace form1
