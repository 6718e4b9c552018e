// HMAC-SHA256 and random bytes from the platform's cryptography (BCrypt).
#include <windows.h>
#include <bcrypt.h>

#include <mutex>

#include "link/crypto.h"

namespace {

// Opened once for the life of the process: opening a provider is the costly part.
BCRYPT_ALG_HANDLE HmacProvider() {
    // call_once lets a single thread open the provider while concurrent callers wait for it. A
    // failed open leaves the handle null and still completes the once flag, so later calls get
    // null again and nothing retries.
    static std::once_flag once;
    static BCRYPT_ALG_HANDLE provider = nullptr;
    std::call_once(once, [] {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                        BCRYPT_ALG_HANDLE_HMAC_FLAG)))
            provider = nullptr;
    });
    return provider;
}

}  // namespace

bool HmacSha256(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, uint8_t* mac) {
    BCRYPT_ALG_HANDLE provider = HmacProvider();
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Both failures return before any hash handle exists, so there is nothing to destroy on these
    // paths.
    if (provider == nullptr ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, const_cast<PUCHAR>(key),
                                         static_cast<ULONG>(keySize), 0)))
        return false;
    // Empty data skips BCryptHashData, so the MAC covers the key alone; mac must hold
    // HMAC_SHA256_SIZE bytes.
    bool done = (size == 0 || BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0))) &&
                BCRYPT_SUCCESS(BCryptFinishHash(hash, mac, HMAC_SHA256_SIZE, 0));
    // Runs on success and failure alike, so the hash object never outlives the call.
    BCryptDestroyHash(hash);
    return done;
}

bool RandomBytes(uint8_t* bytes, size_t count) {
    // A null algorithm handle with this flag takes the system's preferred generator, so no
    // provider needs opening here.
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}
