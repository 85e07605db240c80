// The window's form description: its settings and fixed controls as data.
// Their words are in form1_text.h.
#pragma once

#include "comc/form1_text.h"
#include "serial/work_mode.h"
#include "ui/graphics.h"

#include <array>

namespace form1 {

struct Bounds {
    int Left, Top, Width, Height;
};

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
constexpr int RadioGroup1Columns = 2;
constexpr int RadioGroup1ItemIndex = serial::ModeNumber(serial::WorkMode::SendCode);

constexpr Bounds ComboBox1{56, 472, 57, 20};
constexpr int ComboBox1ItemHeight = 12;
constexpr std::array<const char*, 8> ComboBox1Items = {"COM1", "COM2", "COM3", "COM4",
                                                       "COM5", "COM6", "COM7", "COM8"};

constexpr Bounds Button1{120, 472, 57, 25};

constexpr Bounds Label2{8, 480, 42, 12};

constexpr Bounds Label1{288, 480, 42, 12};

// Label3 tells, beside the button, what became of an open port whose device
// went away (form1_text.h); empty otherwise.
constexpr Bounds Label3{184, 480, 96, 12};

constexpr int Timer1Interval = 1000;

} // namespace form1
