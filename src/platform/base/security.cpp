// NOT YET BUILT: declarations only; every call fails until the implementation lands.
#include "platform/base/security.h"

namespace kvx::platform::security {

AccessMask mapGeneric(AccessMask mask, const GenericMapping&) { return mask; }
Dacl setEntriesInAcl(std::span<const ExplicitAccess>, const Dacl*) { return {}; }
bool accessGranted(const Dacl*, std::span<const std::string>, AccessMask, const GenericMapping&) { return false; }
std::vector<std::string> callerSids() { return {}; }
bool actingAsSystem() { return false; }
ActAsSystem::ActAsSystem() : previous_(false) {}
ActAsSystem::~ActAsSystem() = default;
std::string toSddl(const Dacl&) { return {}; }
std::optional<Dacl> fromSddl(std::string_view) { return std::nullopt; }

}  // namespace kvx::platform::security
