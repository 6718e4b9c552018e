// The pairing key's file: a few bytes read whole, parsed by the portable core.
#include "link/windows/key_file.h"

#include <windows.h>

bool ReadLinkKeyFile(const std::wstring& path, LinkKey* key) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // A key file is 64 digits and a line end; anything much longer is not one.
    char text[256];
    DWORD length = 0;
    BOOL read = ReadFile(file, text, sizeof(text), &length, nullptr);
    CloseHandle(file);
    return read && length < sizeof(text) && ParseLinkKey(std::string(text, length), key);
}
