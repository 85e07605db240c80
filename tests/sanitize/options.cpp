// Default options of the sanitizer runtimes for every program of a sanitized
// build. The runtimes look these functions up by name, hence their names.

extern "C" {

// Leaks are checked at exit, with no suppressions: neither the project nor Qt
// and the libraries below it leave a leak that LeakSanitizer reports. Stack use
// after return and initialisation order are checked as well; programs this
// size can afford it.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the runtime calls
const char* __asan_default_options() {
    return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:"
           "strict_init_order=1:strict_string_checks=1";
}

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the runtime calls
const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
