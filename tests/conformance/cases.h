// The conformance cases: a table the runner goes through on each backend.
#pragma once

#include "ui/form.h"

#include <sstream>
#include <string>
#include <vector>

namespace conformance {

// Collects what a case found wrong.
struct Check {
    std::vector<std::string> failures;

    void That(bool holds, const std::string& what) {
        if (!holds) {
            failures.push_back(what);
        }
    }

    template <typename T> void Equal(const T& got, const T& want, const std::string& what) {
        if (!(got == want)) {
            std::ostringstream text;
            text << what << ": got " << got << ", want " << want;
            failures.push_back(text.str());
        }
    }
};

struct Case {
    const char* name;
    void (*run)(Check& check, ui::TForm& form);
};

const std::vector<Case>& Cases();

} // namespace conformance
