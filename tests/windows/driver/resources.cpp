#include "resources.h"

#include "json.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace {

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

bool Resource(HMODULE module, const wchar_t* name, const wchar_t* type, const void*& data,
              DWORD& size) {
    const HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) {
        return false;
    }
    const HGLOBAL loaded = LoadResource(module, found);
    data = loaded != nullptr ? LockResource(loaded) : nullptr;
    size = SizeofResource(module, found);
    return data != nullptr;
}

std::string IconEntries(HMODULE module) {
    const void* data = nullptr;
    DWORD size = 0;
    std::string entries = "[";
    if (!Resource(module, L"MAINICON", MAKEINTRESOURCEW(14), data, size) ||
        size < sizeof(GroupIconHeader)) {
        return entries + "]";
    }
    const auto* header = static_cast<const GroupIconHeader*>(data);
    const auto* entry = reinterpret_cast<const GroupIconEntry*>(header + 1);
    for (WORD i = 0; i < header->count; ++i, ++entry) {
        const int width = entry->width == 0 ? 256 : entry->width;
        const int height = entry->height == 0 ? 256 : entry->height;
        JsonLine line;
        line.Add("width", width)
            .Add("height", height)
            .Add("colors", entry->colorCount)
            .Add("bits", entry->bitCount);
        entries += (i > 0 ? "," : "") + line.Text();
    }
    return entries + "]";
}

std::wstring Manifest(HMODULE module) {
    const void* data = nullptr;
    DWORD size = 0;
    if (!Resource(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24), data, size)) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(data);
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), text.data(), length);
    return text;
}

// The version block's fixed part and the strings of its first translation.
std::string Version(HMODULE module) {
    const void* data = nullptr;
    DWORD size = 0;
    if (!Resource(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16), data, size)) {
        return "null";
    }
    // VerQueryValue needs a writable copy of the block.
    std::string block(static_cast<const char*>(data), size);
    JsonLine line;
    void* value = nullptr;
    UINT valueSize = 0;
    if (VerQueryValueW(block.data(), L"\\", &value, &valueSize) &&
        valueSize >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        line.Add("file_version_ms", fixed->dwFileVersionMS)
            .Add("file_version_ls", fixed->dwFileVersionLS)
            .Add("file_type", fixed->dwFileType);
    }
    const WORD* translation = nullptr;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &valueSize) &&
        valueSize >= 4) {
        translation = static_cast<const WORD*>(value);
        wchar_t prefix[64];
        wsprintfW(prefix, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
        for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion",
                                    L"ProductName", L"OriginalFilename"}) {
            const std::wstring query = std::wstring(prefix) + name;
            if (VerQueryValueW(block.data(), query.c_str(), &value, &valueSize)) {
                const std::wstring text(static_cast<const wchar_t*>(value));
                const std::string key(name, name + wcslen(name));
                line.Add(key.c_str(), text);
            }
        }
    }
    return line.Text();
}

} // namespace

bool PrintResources(const wchar_t* path) {
    const HMODULE module =
        LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return false;
    }
    JsonLine()
        .AddRaw("icon", IconEntries(module))
        .Add("manifest", Manifest(module))
        .AddRaw("version", Version(module))
        .Print();
    FreeLibrary(module);
    return true;
}
