#include "keypad/byte_source.h"

#include "text/wide.h"

#include <windows.h>

namespace keypad {

namespace {

class Win32File : public ByteSource {
public:
    explicit Win32File(HANDLE file) : file_(file) {}
    ~Win32File() override { CloseHandle(file_); }
    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;

    long long Read(char* buffer, std::size_t size) override {
        DWORD got = 0;
        const DWORD want = size < 0x40000000 ? static_cast<DWORD>(size) : 0x40000000;
        if (!ReadFile(file_, buffer, want, &got, nullptr)) {
            return -1;
        }
        return got;
    }
    bool Rewind() override {
        LARGE_INTEGER start{};
        return SetFilePointerEx(file_, start, nullptr, FILE_BEGIN) != FALSE;
    }

private:
    HANDLE file_;
};

} // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
    // By its wide name, so a folder named outside the ANSI code page needs no
    // short name. Others may go on writing, renaming or deleting it.
    const std::wstring name = text::Widen(path);
    if (name.empty()) {
        return nullptr;
    }
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<Win32File>(file);
}

} // namespace keypad
