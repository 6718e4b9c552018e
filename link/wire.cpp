// The link's framing and the checks a host makes before it serves an invoke.
#include "link/wire.h"

namespace {

const uint8_t LINK_MAGIC[4] = {'M', 'V', 'L', 'K'};

}  // namespace

void PutU16(std::vector<uint8_t>* out, uint16_t value) {
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>* out, uint32_t value) {
    PutU16(out, static_cast<uint16_t>(value));
    PutU16(out, static_cast<uint16_t>(value >> 16));
}

uint16_t GetU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t GetU32(const uint8_t* bytes) { return GetU16(bytes) | static_cast<uint32_t>(GetU16(bytes + 2)) << 16; }

std::vector<uint8_t> EncodeHello(uint16_t kind) {
    std::vector<uint8_t> hello(LINK_MAGIC, LINK_MAGIC + 4);
    PutU16(&hello, LINK_VERSION);
    PutU16(&hello, kind);
    return hello;
}

uint16_t DecodeHello(const uint8_t* hello) {
    for (size_t i = 0; i < 4; ++i)
        if (hello[i] != LINK_MAGIC[i]) return 0;
    if (GetU16(hello + 4) != LINK_VERSION) return 0;
    uint16_t kind = GetU16(hello + 6);
    return kind == LINK_KIND_PRESENCE || kind == LINK_KIND_INVOKE ? kind : 0;
}

std::vector<uint8_t> EncodeInvokeRequest(const InvokeRequest& request) {
    std::vector<uint8_t> out;
    for (const std::u16string* name : {&request.dllName, &request.functionName}) {
        if (name->size() > 0xFFFF) return {};
        PutU16(&out, static_cast<uint16_t>(name->size()));
        for (char16_t unit : *name) PutU16(&out, static_cast<uint16_t>(unit));
    }
    if (request.input.size() > 0xFFFFFFFFu) return {};
    PutU32(&out, static_cast<uint32_t>(request.input.size()));
    out.insert(out.end(), request.input.begin(), request.input.end());
    return out;
}

uint32_t ModuleFileName(const std::u16string& dllName, std::u16string* fileName) {
    if (dllName.empty() || dllName.size() > LINK_NAME_MAX_UNITS) return LINK_E_INVALIDARG;
    if (dllName.find(u"..") != std::u16string::npos) return LINK_E_INVALIDARG;
    for (char16_t unit : dllName)
        if (unit == u'\\' || unit == u'/' || unit == u':' || unit < 0x20) return LINK_E_INVALIDARG;
    *fileName = dllName;
    if (dllName.find(u'.') == std::u16string::npos) *fileName += u".dll";
    return LINK_OK;
}

uint32_t ExportName(const std::u16string& functionName, std::string* exportName) {
    if (functionName.empty() || functionName.size() > LINK_NAME_MAX_UNITS) return LINK_E_INVALIDARG;
    exportName->clear();
    for (char16_t unit : functionName) {
        if (unit <= 0x20 || unit >= 0x7F) return LINK_E_PROC_NOT_FOUND;
        exportName->push_back(static_cast<char>(unit));
    }
    return LINK_OK;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (code >= 0xD800 && code < 0xE000)
            code = 0xFFFD;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}
