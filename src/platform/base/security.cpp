/*
 * Models the platform's DACLs: it merges explicit access entries into a list, checks a caller's
 * SIDs against a list in order, and writes a list to a hexadecimal SDDL form and reads it back. A
 * thread-local flag decides whether callerSids includes the local system SID. ActAsSystem sets
 * that flag for its lifetime and then restores the previous value. fromSddl accepts exactly the
 * shape toSddl writes, with two-letter flag codes from the same table.
 */
#include "platform/base/security.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace kvx::platform::security {

namespace {

// The ACE flag bits for inherit-only and no-propagate, which the header does not define.
constexpr std::uint8_t kInheritOnly = 0x8;
constexpr std::uint8_t kNoPropagate = 0x4;

// Every thread starts out acting as the administrator.
thread_local bool tActingAsSystem = false;

struct FlagName {
    std::uint8_t bit;
    std::string_view code;
};
// The order of this table fixes the order in which toSddl writes flag codes. Every code is two
// letters, and fromSddl depends on that.
constexpr FlagName kFlagNames[] = {
    {OBJECT_INHERIT_ACE, "OI"}, {CONTAINER_INHERIT_ACE, "CI"}, {kNoPropagate, "NP"},
    {kInheritOnly, "IO"},       {INHERITED_ACE, "ID"},
};

bool holds(std::span<const std::string> sids, std::string_view sid) {
    return std::find(sids.begin(), sids.end(), sid) != sids.end();
}

}  // namespace

// Clears the four generic bits and ORs in their mapped rights. For example, GENERIC_READ|DELETE
// with kKeyMapping gives 0x00020019|0x00010000 = 0x00030019.
AccessMask mapGeneric(AccessMask mask, const GenericMapping& mapping) {
    AccessMask out = mask & ~(GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
    if (mask & GENERIC_READ) out |= mapping.read;
    if (mask & GENERIC_WRITE) out |= mapping.write;
    if (mask & GENERIC_EXECUTE) out |= mapping.execute;
    if (mask & GENERIC_ALL) out |= mapping.all;
    return out;
}

Dacl setEntriesInAcl(std::span<const ExplicitAccess> entries, const Dacl* old) {
    std::vector<Ace> aces = old ? old->entries : std::vector<Ace>{};
    for (const ExplicitAccess& entry : entries) {
        auto ofTrustee = [&](const Ace& ace) { return ace.sid == entry.trusteeSid; };
        switch (entry.mode) {
        case AccessMode::Set:
            // Set removes every explicit entry of the trustee, deny entries included, and keeps
            // only the inherited ones before adding its allow entry.
            std::erase_if(aces, [&](const Ace& ace) { return ofTrustee(ace) && !(ace.flags & INHERITED_ACE); });
            aces.push_back(Ace{true, entry.trusteeSid, entry.permissions, entry.inheritance});
            break;
        case AccessMode::Grant: {
            auto same = std::find_if(aces.begin(), aces.end(), [&](const Ace& ace) {
                // Grant merges only into an allow entry whose flags equal the requested
                // inheritance. Otherwise it appends a new entry.
                return ace.allow && ofTrustee(ace) && ace.flags == entry.inheritance;
            });
            if (same != aces.end()) {
                same->mask |= entry.permissions;
            } else {
                aces.push_back(Ace{true, entry.trusteeSid, entry.permissions, entry.inheritance});
            }
            break;
        }
        case AccessMode::Deny:
            aces.push_back(Ace{false, entry.trusteeSid, entry.permissions, entry.inheritance});
            break;
        case AccessMode::Revoke:
            std::erase_if(aces, [&](const Ace& ace) { return ofTrustee(ace) && !(ace.flags & INHERITED_ACE); });
            break;
        }
    }
    // Canonical order: explicit deny entries, explicit allow entries, then inherited ones.
    auto rank = [](const Ace& ace) { return (ace.flags & INHERITED_ACE ? 2 : 0) + (ace.allow ? 1 : 0); };
    // Ranks are explicit deny 0, explicit allow 1, inherited deny 2 and inherited allow 3. The
    // stable sort keeps the original order inside each rank.
    std::stable_sort(aces.begin(), aces.end(), [&](const Ace& a, const Ace& b) { return rank(a) < rank(b); });
    return Dacl{std::move(aces)};
}

bool accessGranted(const Dacl* dacl, std::span<const std::string> callerSids, AccessMask desired,
                   const GenericMapping& mapping) {
    if (!dacl) return true;
    // Asking for nothing is always granted.
    AccessMask remaining = mapGeneric(desired, mapping);
    if (remaining == 0) return true;
    for (const Ace& ace : dacl->entries) {
        // Entries for SIDs the caller does not hold, and inherit-only entries, take no part in the
        // check.
        if ((ace.flags & kInheritOnly) || !holds(callerSids, ace.sid)) continue;
        const AccessMask rights = mapGeneric(ace.mask, mapping);
        if (!ace.allow) {
            // A deny entry refuses only rights still wanted. For example, with desired KEY_READ,
            // an allow of 0x1 leaves 0x20018, so a later deny of 0x2 overlaps nothing and is
            // passed over.
            if (rights & remaining) return false;
            continue;
        }
        remaining &= ~rights;
        if (remaining == 0) return true;
    }
    // Rights still missing after the last entry refuse the access.
    return false;
}

std::vector<std::string> callerSids() {
    if (tActingAsSystem) {
        // The system SID is added to the three the administrator's token holds.
        return {std::string(kLocalSystemSid), std::string(kEveryoneSid), std::string(kAuthenticatedUsersSid),
                std::string(kAdministratorsSid)};
    }
    return {std::string(kEveryoneSid), std::string(kAuthenticatedUsersSid), std::string(kAdministratorsSid)};
}

bool actingAsSystem() { return tActingAsSystem; }

// Saving the previous value lets nested ActAsSystem objects restore each other in order.
ActAsSystem::ActAsSystem() : previous_(tActingAsSystem) { tActingAsSystem = true; }
ActAsSystem::~ActAsSystem() { tActingAsSystem = previous_; }

std::string toSddl(const Dacl& dacl) {
    std::string out = "D:";
    for (const Ace& ace : dacl.entries) {
        out += '(';
        out += ace.allow ? "A" : "D";
        out += ';';
        for (const FlagName& flag : kFlagNames) {
            if (ace.flags & flag.bit) out += flag.code;
        }
        char mask[16];
        // "0x" followed by eight hex digits and the NUL needs 11 bytes, so 16 is enough.
        std::snprintf(mask, sizeof mask, "0x%08x", static_cast<unsigned>(ace.mask));
        out += ';';
        out += mask;
        // The object and inherit-object GUID fields stay empty, which gives six fields, for
        // example "(A;CI;0x000f003f;;;S-1-5-18)".
        out += ";;;";
        out += ace.sid;
        out += ')';
    }
    return out;
}

std::optional<Dacl> fromSddl(std::string_view text) {
    if (!text.starts_with("D:")) return std::nullopt;
    text.remove_prefix(2);
    Dacl dacl;
    while (!text.empty()) {
        if (text.front() != '(') return std::nullopt;
        const std::size_t close = text.find(')');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view body = text.substr(1, close - 1);
        text.remove_prefix(close + 1);
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        // Splits the body at each ';', so "A;CI;0x1;;;S-1-1-0" yields six fields.
        for (std::size_t i = 0; i <= body.size(); ++i) {
            if (i == body.size() || body[i] == ';') {
                fields.push_back(body.substr(start, i - start));
                start = i + 1;
            }
        }
        if (fields.size() != 6) return std::nullopt;
        Ace ace;
        if (fields[0] == "A") {
            ace.allow = true;
        } else if (fields[0] == "D") {
            ace.allow = false;
        } else {
            return std::nullopt;
        }
        std::string_view flags = fields[1];
        while (!flags.empty()) {
            auto known = std::find_if(std::begin(kFlagNames), std::end(kFlagNames),
                                      [&](const FlagName& flag) { return flags.starts_with(flag.code); });
            if (known == std::end(kFlagNames)) return std::nullopt;
            ace.flags |= known->bit;
            // Every known code is two characters long. An unknown pair rejects the whole list.
            flags.remove_prefix(2);
        }
        std::string_view mask = fields[2];
        if (!mask.starts_with("0x")) return std::nullopt;
        mask.remove_prefix(2);
        // The hex digits must fill the field and fit in 32 bits. Anything left over or out of
        // range rejects the list.
        auto [end, error] = std::from_chars(mask.data(), mask.data() + mask.size(), ace.mask, 16);
        if (error != std::errc{} || end != mask.data() + mask.size() || mask.empty()) return std::nullopt;
        if (!fields[3].empty() || !fields[4].empty() || !fields[5].starts_with("S-")) return std::nullopt;
        ace.sid = std::string(fields[5]);
        dacl.entries.push_back(std::move(ace));
    }
    return dacl;
}

}  // namespace kvx::platform::security
