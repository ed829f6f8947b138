// The once-only switch of the runtime's zone to GMT.
#include <hl/platform/clock/clock.h>
#include <hl/time/datetime.h>

int GmtSwitched = 0;

void SwitchToGmt() {
    if (GmtSwitched) return;
    hl_internal::clock::SetZoneGmt();
    GmtSwitched = 1;
}
