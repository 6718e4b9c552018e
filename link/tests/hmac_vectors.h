// RFC 4231's HMAC-SHA256 test cases, shared by the native test and the Windows check, so both
// builds' cryptography answer the same table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/crypto.h"

struct HmacVector {
    const char* name;
    std::vector<uint8_t> key;
    std::string data;
    const char* mac;  // hex; case 5 gives only the first 128 bits
};

inline std::vector<HmacVector> Rfc4231Vectors() {
    return {
        {"case 1", std::vector<uint8_t>(20, 0x0B), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", {'J', 'e', 'f', 'e'}, "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", std::vector<uint8_t>(20, 0xAA), std::string(50, '\xDD'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
         std::string(50, '\xCD'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 5", std::vector<uint8_t>(20, 0x0C), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {"case 6", std::vector<uint8_t>(131, 0xAA), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7", std::vector<uint8_t>(131, 0xAA),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
}

// The vector's MAC through HmacSha256, as hex cut to the length the vector gives; empty on failure.
inline std::string HmacHex(const HmacVector& vector) {
    uint8_t mac[HMAC_SHA256_SIZE];
    if (!HmacSha256(vector.key.data(), vector.key.size(), reinterpret_cast<const uint8_t*>(vector.data.data()),
                    vector.data.size(), mac))
        return "";
    std::string hex;
    for (uint8_t byte : mac) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex.substr(0, std::string(vector.mac).size());
}
