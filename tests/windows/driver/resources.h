// What an executable carries in its resources: icon, manifest, version.
#pragma once

// Prints one JSON line describing the resources of the executable at `path`;
// returns false when the file cannot be loaded as a resource module.
bool PrintResources(const wchar_t* path);
