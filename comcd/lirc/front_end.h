// lircd's socket protocol as a front end: the Unix socket and TCP the options
// ask for, each connection a lirc::Session on the stream transport, and the
// one SEND_START repeat they share.
#pragma once

#include "comcd/core/front_end.h"
#include "comcd/core/options.h"

#include <memory>
#include <string>

namespace comcd::lirc {

// Always made: the sockets are checked when it starts.
std::unique_ptr<FrontEnd> MakeFrontEnd(const Options& options, const UnitFacts& unit,
                                       std::string& error);

} // namespace comcd::lirc
