// Constants and small records that describe how a window looks.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// Only what the program's window uses, and each class's default.
enum TFormBorderStyle { bsSizeable, bsDialog };
enum TFormStyle { fsNormal, fsStayOnTop };

// Colours as the class library encodes them: 0x80000000 | system colour index.
using TColor = std::uint32_t;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clWindowText = 0x80000008;

using TFontCharset = std::uint8_t;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset GB2312_CHARSET = 134;

struct TFont {
    std::string Name; // UTF-8
    int Height = -12; // negative: character height in pixels
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    bool Bold = false;
    bool Italic = false;
};

} // namespace ui
