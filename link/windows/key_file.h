// Reading the pairing key's file, for both halves of the stand-in.
#pragma once

#include <string>

#include "link/wire.h"

// False with *why set (UTF-8, see KeyFileReason) when the file gives no key: it is missing, a
// folder, unreadable, open to others by its access list (where the file system keeps one; under
// Wine a Z: path's list comes from its POSIX mode), or it holds no key.
bool ReadLinkKeyFile(const std::wstring& path, LinkKey* key, std::string* why);
