// The link's own framing: the kinds of connection, the invoke request and its answer, and the
// rules a host applies before it serves a request. The hello that opens a connection: hello.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/utf16.h"

constexpr uint16_t LINK_KIND_PRESENCE = 1;
constexpr uint16_t LINK_KIND_INVOKE = 2;
constexpr uint16_t LINK_KIND_BLOCK_INVOKE = 3;  // an invoke without a stream: the answer carries the output
constexpr size_t LINK_KEY_SIZE = 32;
constexpr size_t LINK_NAME_MAX_UNITS = 255;
constexpr uint32_t LINK_INPUT_MAX_BYTES = 65536;
constexpr uint32_t LINK_OUTPUT_MAX_BYTES = 65536;
constexpr uint32_t LINK_STATUS_CONNECTED = 0;

// Results as HRESULT values, the same numbers Windows uses, so both ends pass them on unchanged.
constexpr uint32_t LINK_OK = 0;
constexpr uint32_t LINK_E_FAIL = 0x80004005;           // E_FAIL: bad or missing answer
constexpr uint32_t LINK_E_INVALIDARG = 0x80070057;     // E_INVALIDARG: a name or size out of bounds
constexpr uint32_t LINK_E_MOD_NOT_FOUND = 0x8007007E;  // ERROR_MOD_NOT_FOUND
constexpr uint32_t LINK_E_PROC_NOT_FOUND = 0x80070078; // no such export: the service's ERROR_CALL_NOT_IMPLEMENTED
constexpr uint32_t LINK_E_BUSY = 0x800700AA;           // ERROR_BUSY: a session already runs
constexpr uint32_t LINK_E_NOT_CONNECTED = 0x800704C9;  // ERROR_CONNECTION_REFUSED: no host
constexpr uint32_t LINK_E_OUTPUT_TOO_LARGE = 0x8007007A; // ERROR_INSUFFICIENT_BUFFER: output over the bound
constexpr uint32_t LINK_E_HOST_UNPROVED = 0x80070575;  // ERROR_MUTUAL_AUTH_FAILED: the host did not prove the key

// The pairing key that both halves hold and every hello proves.
using LinkKey = std::array<uint8_t, LINK_KEY_SIZE>;

// A key file's text: 64 hex digits, blanks and line ends around them allowed. False otherwise.
bool ParseLinkKey(const std::string& text, LinkKey* key);
// The key as a key file holds it: 64 lower-case hex digits and a line end.
std::string FormatLinkKey(const LinkKey& key);

struct InvokeRequest {
    std::u16string dllName;
    std::u16string functionName;
    std::vector<uint8_t> input;
};

// Everything the client sends for an invoke after the hello. Names longer than a u16 can count
// cannot be framed: the result is then empty.
std::vector<uint8_t> EncodeInvokeRequest(const InvokeRequest& request);

// A block invoke's answer: u32 result, u32 n, n bytes of output. An output over
// LINK_OUTPUT_MAX_BYTES is not sent: the answer is LINK_E_OUTPUT_TOO_LARGE with no bytes.
std::vector<uint8_t> EncodeBlockAnswer(uint32_t result, const uint8_t* output, size_t size);

// The module's file name the host looks for, or LINK_E_INVALIDARG: a plain file name (no
// separators, drive colon or "..", no control units) of at most 255 units, ".dll" added when the
// name has no extension.
uint32_t ModuleFileName(const std::u16string& dllName, std::u16string* fileName);
// The export's name as GetProcAddress takes it: 1 to 255 printable ASCII characters.
uint32_t ExportName(const std::u16string& functionName, std::string* exportName);

// A client's text made safe for a log line: UTF-8 in which control characters, line and
// paragraph separators and the backslash are written as escapes, so no name can end a line or
// fake one.
std::string EscapeForLog(const std::u16string& text);
