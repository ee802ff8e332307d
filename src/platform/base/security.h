// Access control as the platform's security descriptors express it: security identifiers,
// access masks, access-control entries and lists (DACLs), merged the way SetEntriesInAcl
// merges them and checked the way an access check checks them.
//
// Every process of a machine root acts for the same local administrator, whose token holds
// Everyone, Authenticated Users and Administrators. Plug and Play work (device keys of the
// registry) acts for the local system account while an `ActAsSystem` is alive, so the keys
// it creates belong to the system, as on the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::security {

using AccessMask = std::uint32_t;

// Well-known security identifiers.
inline constexpr std::string_view kEveryoneSid = "S-1-1-0";
inline constexpr std::string_view kLocalSystemSid = "S-1-5-18";
inline constexpr std::string_view kAuthenticatedUsersSid = "S-1-5-11";
inline constexpr std::string_view kAdministratorsSid = "S-1-5-32-544";

// Standard and generic rights.
inline constexpr AccessMask DELETE = 0x00010000;
inline constexpr AccessMask READ_CONTROL = 0x00020000;
inline constexpr AccessMask WRITE_DAC = 0x00040000;
inline constexpr AccessMask WRITE_OWNER = 0x00080000;
inline constexpr AccessMask SYNCHRONIZE = 0x00100000;
inline constexpr AccessMask GENERIC_ALL = 0x10000000;
inline constexpr AccessMask GENERIC_EXECUTE = 0x20000000;
inline constexpr AccessMask GENERIC_WRITE = 0x40000000;
inline constexpr AccessMask GENERIC_READ = 0x80000000;

// Registry key rights.
inline constexpr AccessMask KEY_QUERY_VALUE = 0x0001;
inline constexpr AccessMask KEY_SET_VALUE = 0x0002;
inline constexpr AccessMask KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr AccessMask KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr AccessMask KEY_NOTIFY = 0x0010;
inline constexpr AccessMask KEY_CREATE_LINK = 0x0020;
inline constexpr AccessMask KEY_READ = 0x00020019;
inline constexpr AccessMask KEY_WRITE = 0x00020006;
inline constexpr AccessMask KEY_ALL_ACCESS = 0x000F003F;

// File rights.
inline constexpr AccessMask FILE_GENERIC_READ = 0x00120089;
inline constexpr AccessMask FILE_GENERIC_WRITE = 0x00120116;
inline constexpr AccessMask FILE_GENERIC_EXECUTE = 0x001200A0;
inline constexpr AccessMask FILE_ALL_ACCESS = 0x001F01FF;

// How the generic rights map onto an object type's own (GENERIC_MAPPING).
struct GenericMapping {
    AccessMask read;
    AccessMask write;
    AccessMask execute;
    AccessMask all;
};
inline constexpr GenericMapping kKeyMapping{KEY_READ, KEY_WRITE, KEY_READ, KEY_ALL_ACCESS};
inline constexpr GenericMapping kFileMapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                             FILE_ALL_ACCESS};
// The mask with its generic bits replaced by the type's specific rights.
AccessMask mapGeneric(AccessMask mask, const GenericMapping& mapping);

// ACE flags.
inline constexpr std::uint8_t OBJECT_INHERIT_ACE = 0x1;
inline constexpr std::uint8_t CONTAINER_INHERIT_ACE = 0x2;
inline constexpr std::uint8_t SUB_CONTAINERS_AND_OBJECTS_INHERIT = 0x3;
inline constexpr std::uint8_t INHERITED_ACE = 0x10;

struct Ace {
    bool allow = true;  // ACCESS_ALLOWED_ACE or ACCESS_DENIED_ACE
    std::string sid;
    AccessMask mask = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const Ace&, const Ace&) = default;
};

// A discretionary access-control list. An object without one (a null DACL) grants every
// access to everyone; an empty one grants none.
struct Dacl {
    std::vector<Ace> entries;
    friend bool operator==(const Dacl&, const Dacl&) = default;
};

// EXPLICIT_ACCESS with a SID trustee.
enum class AccessMode { Grant = 1, Set = 2, Deny = 3, Revoke = 4 };
struct ExplicitAccess {
    std::string trusteeSid;
    AccessMask permissions = 0;
    AccessMode mode = AccessMode::Grant;
    std::uint8_t inheritance = 0;
};

// SetEntriesInAcl: a new list made from `old` (nullptr: none) and the entries. Set replaces
// every allow entry of the trustee, Grant adds its rights to them, Deny adds a deny entry,
// Revoke removes the trustee's entries. Deny entries come first in the result.
Dacl setEntriesInAcl(std::span<const ExplicitAccess> entries, const Dacl* old);

// Whether `dacl` (nullptr: a null DACL) gives all of `desired` (generic bits mapped) to a
// caller whose token holds `callerSids`: walked in order, a deny entry for a held SID that
// names any still-wanted right refuses, allow entries collect rights; inherit-only entries
// (none here) are not kept.
bool accessGranted(const Dacl* dacl, std::span<const std::string> callerSids, AccessMask desired,
                   const GenericMapping& mapping);

// The SIDs the current caller acts with: the administrator's, or the system's while an
// ActAsSystem lives on this thread.
std::vector<std::string> callerSids();
bool actingAsSystem();

class ActAsSystem {
public:
    ActAsSystem();
    ~ActAsSystem();
    ActAsSystem(const ActAsSystem&) = delete;
    ActAsSystem& operator=(const ActAsSystem&) = delete;

private:
    bool previous_;
};

// The DACL in the platform's security descriptor definition language, DACL part only:
// "D:(A;CI;KA;;;WD)" style with hexadecimal masks ("0x000f003f") and full SID strings,
// so that any list reads back exactly. Used to keep DACLs in the machine root.
std::string toSddl(const Dacl& dacl);
std::optional<Dacl> fromSddl(std::string_view text);

}  // namespace kvx::platform::security
