// The link's two needs of cryptography, from the platform (BCrypt on Windows; OpenSSL's libcrypto
// and the kernel elsewhere): HMAC-SHA256 for the hello's proofs and random bytes for its
// nonces. Nothing here is written by hand.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t HMAC_SHA256_SIZE = 32;

// mac receives HMAC_SHA256_SIZE bytes; false when the library failed.
bool HmacSha256(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, uint8_t* mac);
// Bytes from the operating system's random source; false when it gave none.
bool RandomBytes(uint8_t* bytes, size_t count);
