// The page's files, inside the program (made at build time from web/page/
// and the program's icon): the only things the web front end serves
// besides its API.
#pragma once

#include <string_view>
#include <vector>

namespace comcd::web {

struct Asset {
    std::string_view path;        // "/app.js"
    std::string_view contentType; // "text/javascript; charset=utf-8"
    std::string_view bytes;
};

const std::vector<Asset>& Assets();

} // namespace comcd::web
