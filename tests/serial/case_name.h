// Readable names for table-driven cases: the case's printed form, made an identifier.
#pragma once

#include <cctype>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace serialtest {

template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::ostringstream printed;
    printed << info.param;
    std::string name = std::to_string(info.index);
    for (const char c : printed.str()) {
        const bool keep = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (keep) {
            name += c;
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

} // namespace serialtest
