#include "comcd/mqtt/unit_id.h"

namespace mqtt {

std::string UnitId(const std::string& device) {
    std::string name = device;
    for (const char* folder : {"/dev/serial/by-id/", "/dev/serial/by-path/", "/dev/"}) {
        const std::string start = folder;
        if (name.compare(0, start.size(), start) == 0 && name.size() > start.size()) {
            name.erase(0, start.size());
            break;
        }
    }
    while (!name.empty() && name.front() == '/') {
        name.erase(0, 1);
    }
    for (char& c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!kept) {
            c = '_';
        }
    }
    return name.empty() ? "unit" : name;
}

} // namespace mqtt
