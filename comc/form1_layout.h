// The window's form description: its settings and fixed controls as data.
#pragma once

#include "ui/graphics.h"

#include <array>

namespace form1 {

struct Bounds {
    int Left, Top, Width, Height;
};

constexpr const char* Caption = "遥控器控制程序-青石工作室-www.qingshi-studio.example";
constexpr int Left = 251;
constexpr int Top = 129;
constexpr int ClientWidth = 382;
constexpr int ClientHeight = 507;
constexpr ui::TFormBorderStyle BorderStyle = ui::bsDialog;
constexpr ui::TFormStyle FormStyle = ui::fsStayOnTop;
constexpr ui::TColor Color = ui::clBtnFace;
constexpr int PixelsPerInch = 96;
inline const ui::TFont Font{"宋体", -12, ui::GB2312_CHARSET, ui::clWindowText, false, false};

constexpr Bounds RadioGroup1{24, 8, 337, 33};
constexpr const char* RadioGroup1Caption = "工作模式";
constexpr int RadioGroup1Columns = 2;
constexpr std::array<const char*, 2> RadioGroup1Items = {"学习", "发码"};
constexpr int RadioGroup1ItemIndex = 1;

constexpr Bounds ComboBox1{56, 472, 57, 20};
constexpr int ComboBox1ItemHeight = 12;
constexpr std::array<const char*, 8> ComboBox1Items = {"COM1", "COM2", "COM3", "COM4",
                                                       "COM5", "COM6", "COM7", "COM8"};

constexpr Bounds Button1{120, 472, 57, 25};
constexpr const char* Button1Caption = "打开";
// Button1's caption while a port is open: a click then closes it.
constexpr const char* Button1CaptionWhileOpen = "关闭";

constexpr Bounds Label2{8, 480, 42, 12};
constexpr const char* Label2Caption = "通信口:";

constexpr Bounds Label1{288, 480, 42, 12};
// Label1 also heads each reply shown (see reply_text.h).
constexpr const char* Label1Caption = "返回值:";

// Label3 tells, beside the button, what became of an open port whose device
// went away (an adapter pulled out): lost, the panel waiting for it, then
// back. Empty otherwise.
constexpr Bounds Label3{184, 480, 96, 12};
constexpr const char* PortLostText = "已断开，等待插回";
constexpr const char* PortBackText = "已重新连接";
// The line on standard error, after the device's name.
constexpr const char* PortLostLine = " 已断开";
constexpr const char* PortBackLine = " 已重新连接";
constexpr const char* SystemMessageOpen = "（系统信息：";
constexpr const char* SystemMessageClose = "）";

constexpr int Timer1Interval = 1000;

} // namespace form1
