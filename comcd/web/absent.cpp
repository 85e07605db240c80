// The web front end of a build without http-parser and libqrencode (a
// Windows build without the cross-built libraries): asked for, it says so.
#include "comcd/web/front_end.h"

namespace comcd::web {

std::unique_ptr<FrontEnd> MakeFrontEnd(const Options& options, const UnitFacts& /*unit*/,
                                       std::string& error) {
    if (options.http) {
        error = "--http: this comcd is built without the web page (http-parser, libqrencode)";
    }
    return nullptr;
}

} // namespace comcd::web
