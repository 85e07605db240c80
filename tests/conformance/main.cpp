// Runs every conformance case against the backend this program is built
// with; prints one line a case and exits 1 when any failed.
#include "tests/conformance/cases.h"
#include "tests/conformance/probe.h"
#include "ui/application.h"

#include <cstdio>

int main() {
    ui::TApplication application;
    application.Initialize();
    int failed = 0;
    for (const conformance::Case& c : conformance::Cases()) {
        conformance::Check check;
        {
            // A fresh window for each case, shown, at the design density.
            ui::TForm form(&application);
            form.SetClientSize(382, 507);
            form.Show();
            conformance::RunEvents(20);
            c.run(check, form);
        }
        std::printf("%s %s\n", check.failures.empty() ? "ok  " : "FAIL", c.name);
        for (const std::string& failure : check.failures) {
            std::printf("       %s\n", failure.c_str());
        }
        failed += check.failures.empty() ? 0 : 1;
    }
    std::printf("%d of %zu cases failed\n", failed, conformance::Cases().size());
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}
