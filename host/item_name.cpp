#include "host/host.h"

#include "text/ascii_case.h"

namespace host {

bool SameItemName(const std::string& a, const std::string& b) {
    return text::SameIgnoringAsciiCase(a, b);
}

} // namespace host
