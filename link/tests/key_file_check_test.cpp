// The key file's refusal reasons, and who else may read or change it by its access list.
#include "link/key_file_check.h"

#include <gtest/gtest.h>

namespace {

// Access lists as Wine builds them from a file's POSIX mode (the system, the owner, everyone), and
// as Windows gives them to files in a user's folders.
const KeyFileAccess SYSTEM_ALL = {true, "SYSTEM", false, true, 0x1F01FF};
const KeyFileAccess OWNER_ALL = {true, "me", false, true, 0x1F01FF};
const KeyFileAccess EVERYONE_READ = {true, "Everyone", true, false, 0x1200A9};   // mode o+r
const KeyFileAccess EVERYONE_WRITE = {true, "Everyone", true, false, 0x130156};  // mode o+w
const KeyFileAccess USERS_GENERIC_READ = {true, "Users", false, false, 0x80000000};
const KeyFileAccess OTHER_USER_DACL = {true, "someone", false, false, 0x00040000};  // may change the list
const KeyFileAccess EVERYONE_DENY_READ = {false, "Everyone", true, false, 0x1};

}  // namespace

TEST(KeyFileCheck, OthersAccess) {
    const struct {
        const char* what;
        std::vector<KeyFileAccess> entries;
        std::string expected;
    } cases[] = {
        {"0600", {SYSTEM_ALL, OWNER_ALL}, ""},
        {"0644", {SYSTEM_ALL, OWNER_ALL, EVERYONE_READ}, "others can read it (Everyone)"},
        {"0604", {SYSTEM_ALL, EVERYONE_READ}, "others can read it (Everyone)"},
        {"0622", {SYSTEM_ALL, OWNER_ALL, EVERYONE_WRITE}, "others can change it (Everyone)"},
        {"0666: reading weighs more", {EVERYONE_WRITE, USERS_GENERIC_READ}, "others can read it (Users)"},
        {"a user who may change the list", {OWNER_ALL, OTHER_USER_DACL}, "others can change it (someone)"},
        {"denied to everyone first", {EVERYONE_DENY_READ, USERS_GENERIC_READ}, ""},
        {"denied after the allow comes too late", {USERS_GENERIC_READ, EVERYONE_DENY_READ}, "others can read it (Users)"},
        {"a deny for one leaves another", {{false, "Users", false, false, 0x80000000}, EVERYONE_READ},
         "others can read it (Everyone)"},
        {"an empty list lets nobody in", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OthersAccess(c.entries), c.expected) << c.what;
}

TEST(KeyFileCheck, Reasons) {
    EXPECT_EQ(KeyFileReason(KeyFileProblem::Missing, ""), "there is no such file");
    EXPECT_EQ(KeyFileReason(KeyFileProblem::Folder, ""), "it is a folder");
    EXPECT_EQ(KeyFileReason(KeyFileProblem::Unreadable, "error 5"), "it cannot be read (error 5)");
    EXPECT_EQ(KeyFileReason(KeyFileProblem::OpenToOthers, "others can read it (Everyone)"),
              "others can read it (Everyone); a key file must be readable by you alone");
    EXPECT_EQ(KeyFileReason(KeyFileProblem::NotAKey, ""), "it does not hold 64 hex digits");
}
