// The pairing key's file: a few bytes read whole, after the checks that say why a file gives none;
// the reasons and the access list's verdict come from the portable core.
#include "link/windows/key_file.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "link/key_file_check.h"
#include "link/windows/utf8.h"

namespace {

// Asks for the English system text, then trims trailing line ends and full stops, so a message
// ending in ".\r\n" ends in its last word; with no text the result is just "error " and the
// number.
std::string ErrorText(DWORD error) {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                                  reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? Narrow(text) : "";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

// An account's name where the system knows it, its SID's text otherwise.
std::string TrusteeName(PSID sid) {
    // A failed lookup, including one whose name or domain does not fit in 256 characters, falls
    // back to the SID string.
    wchar_t name[256], domain[256];
    DWORD nameLength = 256, domainLength = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) return Narrow(name);
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return "an unknown account";
    std::string result = Narrow(text);
    LocalFree(text);
    return result;
}

PSID CurrentUser(std::vector<BYTE>* storage) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    // This first call only learns the size the user record needs; its failure is expected.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    storage->resize(size);
    BOOL got = size > 0 && GetTokenInformation(token, TokenUser, storage->data(), size, &size);
    CloseHandle(token);
    // The returned SID points into *storage, which must outlive every use of it.
    return got ? reinterpret_cast<TOKEN_USER*>(storage->data())->User.Sid : nullptr;
}

// Who besides the owner may read or change the open file: "" when nobody, or when the file system
// keeps no access list to tell.
std::string OthersAccessOf(HANDLE file) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return "";
    std::vector<BYTE> userStorage;
    PSID user = CurrentUser(&userStorage);
    // The current user, LocalSystem and Administrators count as trusted.
    auto trusted = [&](PSID sid) {
        return (user && EqualSid(sid, user)) || IsWellKnownSid(sid, WinLocalSystemSid) ||
               IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
    };
    std::string others;
    // A foreign owner settles it before the list is read, since an owner can change the list.
    if (owner && !trusted(owner)) {
        others = "another user owns it (" + TrusteeName(owner) + ")";
    } else if (list == nullptr) {
        others = "others can read it (it has no access list: everyone may)";
    } else {
        std::vector<KeyFileAccess> entries;
        for (DWORD i = 0; i < list->AceCount; ++i) {
            ACE_HEADER* header = nullptr;
            // Inherit-only entries do not apply to the file itself; entries that fail to read are
            // skipped as well.
            if (!GetAce(list, i, reinterpret_cast<void**>(&header)) || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
            // Audit, object and other entry types are left out of the verdict.
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE) continue;
            // Allow and deny entries share their layout: the mask, then the SID.
            auto* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
            PSID sid = &entry->SidStart;
            // Each entry carries whether it allows, its trustee's name, whether it is the everyone
            // group, whether it is trusted or the owner, and its access mask; OthersAccess weighs
            // them.
            entries.push_back({header->AceType == ACCESS_ALLOWED_ACE_TYPE, TrusteeName(sid),
                               IsWellKnownSid(sid, WinWorldSid) != FALSE, trusted(sid) || (owner && EqualSid(sid, owner)),
                               entry->Mask});
        }
        others = OthersAccess(entries);
    }
    // owner and list point into the descriptor, so it is freed only after their last use.
    LocalFree(descriptor);
    return others;
}

// Always false, so each caller can return its result directly.
bool Refuse(KeyFileProblem problem, const std::string& detail, std::string* why) {
    *why = KeyFileReason(problem, detail);
    return false;
}

}  // namespace

bool ReadLinkKeyFile(const std::wstring& path, LinkKey* key, std::string* why) {
    // Probing attributes first tells a missing file or path apart from other failures before any
    // open.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? Refuse(KeyFileProblem::Missing, "", why)
                   : Refuse(KeyFileProblem::Unreadable, ErrorText(error), why);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Refuse(KeyFileProblem::Folder, "", why);
    // READ_CONTROL lets GetSecurityInfo read this handle; sharing read access only keeps writers
    // out while the file is checked and read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Refuse(KeyFileProblem::Unreadable, ErrorText(GetLastError()), why);
    // The list is judged on the open handle, so the file whose list is checked is the one that is
    // read.
    std::string others = OthersAccessOf(file);
    if (!others.empty()) {
        CloseHandle(file);
        return Refuse(KeyFileProblem::OpenToOthers, others, why);
    }
    // A key file is 64 digits and a line end; anything much longer is not one.
    char text[256];
    DWORD length = 0;
    // A single read of at most 256 bytes; the error is taken before CloseHandle can change it.
    BOOL read = ReadFile(file, text, sizeof(text), &length, nullptr);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!read) return Refuse(KeyFileProblem::Unreadable, ErrorText(error), why);
    // A full 256-byte read may be a longer file, so it counts as no key rather than being cut
    // short.
    if (length >= sizeof(text) || !ParseLinkKey(std::string(text, length), key)) return Refuse(KeyFileProblem::NotAKey, "", why);
    return true;
}
