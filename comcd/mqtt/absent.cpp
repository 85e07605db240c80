// The MQTT front end of a build without libmosquitto (a Windows build
// without the cross-built library): asked for, it says so.
#include "comcd/mqtt/front_end.h"

namespace mqtt {

std::unique_ptr<comcd::FrontEnd>
MakeFrontEnd(const comcd::Options& options, const comcd::UnitFacts& /*unit*/, std::string& error) {
    if (options.mqtt.Enabled()) {
        error = "--mqtt: this comcd is built without MQTT (libmosquitto)";
    }
    return nullptr;
}

std::unique_ptr<comcd::Errand> MakeForgetErrand(const comcd::Options& options,
                                                const comcd::UnitFacts& unit, std::string& error) {
    (void)MakeFrontEnd(options, unit, error);
    return nullptr;
}

} // namespace mqtt
