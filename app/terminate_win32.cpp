// What ends the program when an exception escapes everything: abort(), which
// Windows reports as an abnormal end. The runtime's own handler would print the
// exception's demangled type to a standard error that a windowed program does
// not have, and it links a demangler and a printf of some 90 KB into the
// executable. The runtime calls this handler by its name, so defining it here
// replaces that one.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler();

void __verbose_terminate_handler() {
    std::abort();
}

} // namespace __gnu_cxx
