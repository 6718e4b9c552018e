// UTF-8 text output for the rig's Win32 helpers.
#include "rig/common/text_out.h"
#include <cstdio>

std::string to_utf8(const std::wstring &text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr,
                                 nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), out.data(), size, nullptr,
                      nullptr);
  return out;
}

std::string escape_line(const std::wstring &text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'\r': out += L"\\r"; break;
      case L'\n': out += L"\\n"; break;
      case L'\t': out += L"\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          wchar_t hex[8];
          swprintf(hex, 8, L"\\x%02X", (unsigned)c);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return to_utf8(out);
}

void write_line(HANDLE out, const std::string &line) {
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  std::string whole = line + "\n";
  DWORD written = 0;
  WriteFile(out, whole.data(), (DWORD)whole.size(), &written, nullptr);
  FlushFileBuffers(out);
}

void print_line(const std::string &line) { write_line(GetStdHandle(STD_OUTPUT_HANDLE), line); }
