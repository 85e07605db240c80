#include "send/console.h"

#include "text/wide.h"

#include <windows.h>

namespace send {

namespace {

volatile LONG caught = 0;

BOOL WINAPI NoteInterrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    InterlockedExchange(&caught, 1);
    return TRUE;
}

// The console shows UTF-16 whatever its code page; a file or pipe gets the
// console's code page, which is what `type` and the next program expect.
// False when the text did not all go out; a program started without the
// handle has nowhere to lose it.
bool WriteTo(DWORD which, const std::string& text) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) {
        return true;
    }
    const std::wstring wide = text::Widen(text);
    DWORD mode = 0;
    DWORD done = 0;
    if (GetConsoleMode(handle, &mode)) {
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &done,
                             nullptr) &&
               done == wide.size();
    }
    const UINT consolePage = GetConsoleOutputCP();
    const std::string bytes = text::Narrow(wide, consolePage != 0 ? consolePage : GetACP());
    return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
           done == bytes.size();
}

} // namespace

bool WriteOut(const std::string& text) {
    return WriteTo(STD_OUTPUT_HANDLE, text);
}

void WriteErr(const std::string& text) {
    (void)WriteTo(STD_ERROR_HANDLE, text);
}

void Pause(unsigned ms) {
    Sleep(ms);
}

void CatchInterrupts() {
    SetConsoleCtrlHandler(NoteInterrupt, TRUE);
}

int Interruption() {
    return caught == 0 ? 0 : 128 + 2; // as a shell reports Ctrl+C (SIGINT)
}

} // namespace send
