// The once-only switch of the runtime's zone to GMT.
#include "time/datetime.h"

int GmtSwitched = 0;

void SwitchToGmt() {
    if (GmtSwitched) return;
    PlatformSetZoneGmt();
    GmtSwitched = 1;
}
