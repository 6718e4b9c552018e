// Reading the pairing key's file, for both halves of the stand-in.
#pragma once

#include <string>

#include "link/wire.h"

// False when the file cannot be read or does not hold a key.
bool ReadLinkKeyFile(const std::wstring& path, LinkKey* key);
