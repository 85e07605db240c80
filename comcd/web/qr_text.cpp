#include "comcd/web/qr_text.h"

#include <qrencode.h>

#include <memory>

namespace comcd::web {

namespace {

constexpr int QuietZone = 4; // modules of light around the code, as the standard asks

} // namespace

std::vector<std::string> QrLines(const std::string& text) {
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) {
        return {};
    }
    const int size = code->width;
    const int total = size + 2 * QuietZone;
    // Dark modules are the code's; everything outside it is light.
    const auto dark = [&code, size](int row, int column) {
        row -= QuietZone;
        column -= QuietZone;
        return row >= 0 && row < size && column >= 0 && column < size &&
               (code->data[row * size + column] & 1U) != 0;
    };
    std::vector<std::string> lines;
    for (int row = 0; row < total; row += 2) {
        std::string line;
        for (int column = 0; column < total; ++column) {
            const bool top = !dark(row, column);
            const bool bottom = row + 1 < total && !dark(row + 1, column);
            line += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace comcd::web
