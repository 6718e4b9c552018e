// HMAC-SHA256 from OpenSSL's libcrypto; random bytes straight from the kernel (getrandom), which
// costs a connection's thread nothing to set up, unlike libcrypto's generator of its own per thread.
#include "link/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>

bool HmacSha256(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, uint8_t* mac) {
    unsigned int length = 0;
    // A null data pointer with no bytes is a valid message; OpenSSL wants a pointer all the same.
    static const uint8_t none = 0;
    return HMAC(EVP_sha256(), key, static_cast<int>(keySize), size ? data : &none, size, mac, &length) != nullptr &&
           length == HMAC_SHA256_SIZE;
}

bool RandomBytes(uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t got = getrandom(bytes, count, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}
