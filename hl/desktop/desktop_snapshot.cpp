// The whole store taken and put back at one moment.
#include <hl/desktop/desktop.h>
#include <hl/desktop/desktop_state.h>
#include <hl/platform/store/state.h>

BOOL QueryDesktopSnapshot(DesktopSnapshot* snapshot) {
    hl_internal::store::StoreSnapshot taken;
    if (!hl_internal::store::ReadSnapshot(&taken)) return FALSE_;
    DesktopSnapshot out;
    out.counters = std::move(taken.counters);
    out.objects.reserve(taken.objects.size());
    for (const hl_internal::store::ObjectState& s : taken.objects)
        out.objects.push_back(hl_internal::desktop::FromState(s));
    *snapshot = std::move(out);
    return TRUE_;
}

BOOL RestoreDesktopSnapshot(const DesktopSnapshot& snapshot) {
    hl_internal::store::StoreSnapshot given;
    given.counters = snapshot.counters;
    given.objects.reserve(snapshot.objects.size());
    for (const DesktopObject& o : snapshot.objects)
        given.objects.push_back(hl_internal::desktop::ToState(o));
    return hl_internal::store::RestoreSnapshot(given) ? TRUE_ : FALSE_;
}
