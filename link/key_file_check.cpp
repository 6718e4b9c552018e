// The key file's reasons and the check of its access list.
#include "link/key_file_check.h"

#include <map>

namespace {

// Windows' access bits that let their holder read the key, or change it (or the list itself).
constexpr uint32_t FILE_READ_DATA = 0x0001, FILE_WRITE_DATA = 0x0002, FILE_APPEND_DATA = 0x0004;
constexpr uint32_t WRITE_DAC = 0x00040000, WRITE_OWNER = 0x00080000;
constexpr uint32_t GENERIC_ALL = 0x10000000, GENERIC_WRITE = 0x40000000, GENERIC_READ = 0x80000000;
constexpr uint32_t CHANGE_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER;

// The generic rights as the file rights they stand for, so a deny of one meets an allow of the other.
uint32_t FileRights(uint32_t rights) {
    if (rights & (GENERIC_READ | GENERIC_ALL)) rights |= FILE_READ_DATA;
    if (rights & (GENERIC_WRITE | GENERIC_ALL)) rights |= FILE_WRITE_DATA | FILE_APPEND_DATA;
    if (rights & GENERIC_ALL) rights |= WRITE_DAC | WRITE_OWNER;
    return rights;
}

}  // namespace

std::string KeyFileReason(KeyFileProblem problem, const std::string& detail) {
    switch (problem) {
    case KeyFileProblem::None: break;
    case KeyFileProblem::Missing: return "there is no such file";
    case KeyFileProblem::Folder: return "it is a folder";
    case KeyFileProblem::Unreadable: return "it cannot be read (" + detail + ")";
    case KeyFileProblem::OpenToOthers: return detail + "; a key file must be readable by you alone";
    case KeyFileProblem::NotAKey: return "it does not hold 64 hex digits";
    }
    return "";
}

std::string OthersAccess(const std::vector<KeyFileAccess>& entries) {
    std::map<std::string, uint32_t> denied;
    uint32_t deniedToEveryone = 0;
    std::string canChange;
    for (const KeyFileAccess& entry : entries) {
        if (!entry.allows) {
            (entry.everyone ? deniedToEveryone : denied[entry.trustee]) |= FileRights(entry.rights);
            continue;
        }
        if (entry.trusted) continue;
        uint32_t rights = FileRights(entry.rights) & ~deniedToEveryone & ~denied[entry.trustee];
        if (rights & FILE_READ_DATA) return "others can read it (" + entry.trustee + ")";
        if ((rights & CHANGE_RIGHTS) && canChange.empty()) canChange = "others can change it (" + entry.trustee + ")";
    }
    return canChange;
}
