// MQTT as a front end: the bridge on the daemon's loop, pressing keys through
// the unit's queue as one requester; and --mqtt-forget as an errand.
#pragma once

#include "comcd/core/front_end.h"
#include "comcd/core/options.h"

#include <memory>
#include <string>

namespace mqtt {

// Null unless --mqtt is given (and --mqtt-forget is not).
std::unique_ptr<comcd::FrontEnd> MakeFrontEnd(const comcd::Options& options,
                                              const comcd::UnitFacts& unit, std::string& error);

// With --mqtt-forget: the unit's retained messages emptied on the broker, and
// so its entities gone from Home Assistant; the port is not opened.
std::unique_ptr<comcd::Errand> MakeForgetErrand(const comcd::Options& options,
                                                const comcd::UnitFacts& unit, std::string& error);

} // namespace mqtt
