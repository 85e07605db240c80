// The token's file on Windows: made with an access list of its own (the
// daemon's account, SYSTEM and Administrators; nothing inherited from the
// folder, which under %ProgramData% every user may read), the token drawn
// from the system's cryptographic generator.
#include "comcd/web/token_file.h"

#include "comcd/web/token_text.h"
#include "comcd/win32/system_message.h"
#include "text/wide.h"

#include "comcd/win32/winsock.h"

#include <sddl.h>
#include <shlobj.h>
#include <wincrypt.h>
#include <windows.h>

namespace comcd::web {

namespace {

// "D:P(A;;FA;;;<the account>)(A;;FA;;;SY)(A;;FA;;;BA)": a protected list,
// full access for these three alone. Empty when the account is not known.
std::wstring PrivateAccess() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    unsigned char buffer[256];
    DWORD size = 0;
    wchar_t* sid = nullptr;
    std::wstring sddl;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
        sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")(A;;FA;;;SY)(A;;FA;;;BA)";
        LocalFree(sid);
    }
    CloseHandle(token);
    return sddl;
}

// Holds a security descriptor made from PrivateAccess.
struct Private {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    bool made = false;
    Private() {
        const std::wstring sddl = PrivateAccess();
        made = !sddl.empty() &&
               ConvertStringSecurityDescriptorToSecurityDescriptorW(
                   sddl.c_str(), SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr);
    }
    ~Private() {
        if (made) {
            LocalFree(attributes.lpSecurityDescriptor);
        }
    }
    Private(const Private&) = delete;
    Private& operator=(const Private&) = delete;
};

bool RandomBytes(unsigned char* bytes, DWORD count, std::string& error) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL,
                              CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        error = "the system's random generator failed: " + win32::SystemMessage(GetLastError());
        return false;
    }
    const bool got = CryptGenRandom(provider, count, bytes) != 0;
    if (!got) {
        error = "the system's random generator failed: " + win32::SystemMessage(GetLastError());
    }
    CryptReleaseContext(provider, 0);
    return got;
}

bool ReadToken(const std::wstring& wide, const std::string& path, TokenFile& result,
               std::string& error) {
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open the token file " + path + ": " + win32::SystemMessage(GetLastError());
        return false;
    }
    char buffer[512];
    DWORD n = 0;
    const bool read = ReadFile(file, buffer, sizeof buffer, &n, nullptr) != 0;
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!read) {
        error = "cannot read the token file " + path + ": " + win32::SystemMessage(code);
        return false;
    }
    result.token = TokenFromFile(std::string(buffer, n), path, error);
    return !result.token.empty();
}

} // namespace

std::string DefaultTokenPath() {
    wchar_t folder[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
        return {};
    }
    return text::Narrow(folder) + "\\comc\\http-token";
}

bool LoadOrCreateToken(const std::string& path, TokenFile& result, std::string& error) {
    const std::wstring wide = text::Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Never through a link someone planted at the path.
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            error = "the token file " + path + " is a folder or a link, not a file";
            return false;
        }
        return ReadToken(wide, path, result, error);
    }
    if (const DWORD code = GetLastError();
        code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
        error = "cannot open the token file " + path + ": " + win32::SystemMessage(code);
        return false;
    }
    Private access;
    if (!access.made) {
        error = "cannot make the token file " + path +
                " private: " + win32::SystemMessage(GetLastError());
        return false;
    }
    // Its folder, when missing, is made private too (one level: a missing
    // parent is more likely a typo).
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        if (!CreateDirectoryW(text::Widen(folder).c_str(), &access.attributes) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            error = "cannot make the folder " + folder +
                    " for the token file: " + win32::SystemMessage(GetLastError());
            return false;
        }
    }
    unsigned char bytes[24];
    if (!RandomBytes(bytes, sizeof bytes, error)) {
        return false;
    }
    const std::string token = TokenFromBytes(bytes, sizeof bytes);
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, &access.attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error =
            "cannot create the token file " + path + ": " + win32::SystemMessage(GetLastError());
        return false;
    }
    const std::string line = token + "\r\n";
    DWORD written = 0;
    const bool wrote =
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) != 0 &&
        written == line.size();
    const bool closed = CloseHandle(file) != 0;
    if (!wrote || !closed) {
        error = "cannot write the token file " + path;
        DeleteFileW(wide.c_str());
        return false;
    }
    result.token = token;
    result.created = true;
    return true;
}

std::string ReachableHostAddress() {
    // The address the system would send from to the world: a UDP socket's
    // connect picks the route and sends nothing. (XP has no getifaddrs, and
    // its adapters' list is in another library.)
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        return {};
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(9);
    remote.sin_addr.s_addr = htonl(0xC0000201); // 192.0.2.1, an address for documents
    sockaddr_in local{};
    int length = sizeof local;
    std::string found;
    char text[NI_MAXHOST] = {};
    if (connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_addr.s_addr != htonl(INADDR_ANY) && (ntohl(local.sin_addr.s_addr) >> 24) != 127 &&
        getnameinfo(reinterpret_cast<sockaddr*>(&local), length, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) == 0) {
        found = text;
    }
    closesocket(s);
    return found;
}

} // namespace comcd::web
