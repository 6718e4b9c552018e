// Why a pairing key file gives no key, as both halves of the stand-in report it, and whether a
// file's access list lets anybody but its owner read or change the key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class KeyFileProblem { None, Missing, Folder, Unreadable, OpenToOthers, NotAKey };

// The reason a refusal gives after the file's name, with what the check found (an error's text,
// who else has access) in detail.
std::string KeyFileReason(KeyFileProblem problem, const std::string& detail);

// One entry of a file's access list, as the check needs it (Windows' allow and deny entries).
struct KeyFileAccess {
    bool allows;          // an allow entry; otherwise a deny entry
    std::string trustee;  // whom it names, as the log shows it
    bool everyone;        // it names everyone: a deny for everyone holds for all later allows
    bool trusted;         // the file's owner, the user running us, the system or the administrators
    uint32_t rights;      // the access mask, in Windows' bits
};

// Who besides the trusted may read or change the file, by its access list in order (a deny
// before an allow takes those rights away, as Windows checks them): empty when nobody, else the
// reason's detail, such as "others can read it (Everyone)".
std::string OthersAccess(const std::vector<KeyFileAccess>& entries);
