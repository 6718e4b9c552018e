// UTF-8 text output for the rig's Win32 helpers: tests read their lines as UTF-8 whatever the
// program's code page.
#pragma once
#include <windows.h>
#include <string>

std::string to_utf8(const std::wstring &text);
// Backslash-escapes \, CR, LF, tab and other control characters so that a text stays on one line.
std::string escape_line(const std::wstring &text);
// Writes line plus "\n" with one WriteFile, so that a reader never sees half a line.
void write_line(HANDLE out, const std::string &line);
void print_line(const std::string &line);  // to standard output
