// UTF-8, the stand-in's text in logs and on command lines, to and from the Windows API's UTF-16.
#pragma once

#include <string>

std::wstring Widen(const std::string& text);
std::string Narrow(const wchar_t* text);
