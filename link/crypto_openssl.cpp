// HMAC-SHA256 and random bytes from OpenSSL's libcrypto.
#include "link/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

bool HmacSha256(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, uint8_t* mac) {
    unsigned int length = 0;
    // A null data pointer with no bytes is a valid message; OpenSSL wants a pointer all the same.
    static const uint8_t none = 0;
    return HMAC(EVP_sha256(), key, static_cast<int>(keySize), size ? data : &none, size, mac, &length) != nullptr &&
           length == HMAC_SHA256_SIZE;
}

bool RandomBytes(uint8_t* bytes, size_t count) { return RAND_bytes(bytes, static_cast<int>(count)) == 1; }
