// The remote in a browser: a small page and its API over HTTP (--http),
// each connection a web::Session on the stream transport, behind a token.
#pragma once

#include "comcd/core/front_end.h"
#include "comcd/core/options.h"

#include <memory>
#include <string>

namespace comcd::web {

// Null unless --http is given.
std::unique_ptr<FrontEnd> MakeFrontEnd(const Options& options, const UnitFacts& unit,
                                       std::string& error);

} // namespace comcd::web
