// Inside of the resource lookup, for the platform sources that read resource files themselves
// (pictures and dialog layouts of platform/ui). Not part of win.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/resource.h"

namespace tavo::res {

// The bytes of a resource file (exactly as on disk) and its path; false when there is none.
// kind: the folder name ("dialog", "menu", "bitmap", "icon", "sound", ...).
bool ReadResourceFile(const std::string& kind, LPCSTR name, std::vector<std::uint8_t>& out,
                      std::string* path = nullptr);

// The folder name of a resource type (RT_BITMAP -> "bitmap", "SOUND" -> "sound").
std::string KindOf(LPCSTR type);

// "<id>" for an integer resource name, the name itself otherwise.
std::string NameOf(LPCSTR name);

// The folders searched, in order.
std::vector<std::string> ResourceDirs();

}  // namespace tavo::res
