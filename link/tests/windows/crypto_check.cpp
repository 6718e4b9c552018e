// LinkCryptoCheck.exe: the Windows build's HMAC-SHA256 (BCrypt) against RFC 4231, run under Wine
// by tests/e2e/link_hostile.sh. Prints one line per failing case and "N passed, N failed".
#include <cstdio>

#include "link/tests/hmac_vectors.h"

int main() {
    int passed = 0, failed = 0;
    for (const HmacVector& vector : Rfc4231Vectors()) {
        std::string got = HmacHex(vector);
        if (got == vector.mac) {
            ++passed;
        } else {
            ++failed;
            std::printf("FAIL %s: %s\n", vector.name, got.empty() ? "no MAC" : got.c_str());
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
