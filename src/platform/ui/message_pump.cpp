// NOT YET BUILT: the waits return at once until the implementation lands.
#include "platform/ui/message_pump.h"

namespace kvx::platform::ui {

void pumpMessages(std::uint32_t) {}
void sleepOnWaitClock(std::uint32_t) {}
Clock& waitClock() { return systemClock(); }
void setWaitClock(Clock*) {}
void setMessageDispatcher(MessageDispatcher) {}
std::uint64_t totalWaitedMilliseconds() { return 0; }
void ManualClock::sleep(Millis duration) { now_ += duration; }
bool ManualClock::waitReady(Waitable& what, Millis timeout) {
    now_ += timeout;
    return what.waitReady(Millis{0});
}
ScopedWaitClock::ScopedWaitClock(Clock&, MessageDispatcher) : previousClock_(nullptr) {}
ScopedWaitClock::~ScopedWaitClock() = default;

}  // namespace kvx::platform::ui
