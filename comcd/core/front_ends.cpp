#include "comcd/core/front_ends.h"

#include "comcd/lirc/front_end.h"
#include "comcd/mqtt/front_end.h"

#include <utility>

namespace comcd {

namespace {

// A front end's maker: null when the options do not ask for it.
using Maker = std::unique_ptr<FrontEnd> (*)(const Options&, const UnitFacts&, std::string& error);

// A new front end is one more line here.
constexpr Maker Makers[] = {
    lirc::MakeFrontEnd,
    mqtt::MakeFrontEnd,
};

} // namespace

FrontEndList MakeFrontEnds(const Options& options, const UnitFacts& unit, std::string& error) {
    FrontEndList list;
    for (const Maker& make : Makers) {
        std::unique_ptr<FrontEnd> frontEnd = make(options, unit, error);
        if (!error.empty()) {
            return {};
        }
        if (frontEnd) {
            list.push_back(std::move(frontEnd));
        }
    }
    return list;
}

std::unique_ptr<Errand> MakeErrand(const Options& options, const UnitFacts& unit,
                                   std::string& error) {
    return mqtt::MakeForgetErrand(options, unit, error);
}

} // namespace comcd
