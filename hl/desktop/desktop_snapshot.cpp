// The whole store taken and put back at one moment.
#include <utility>

#include <hl/desktop/desktop.h>
#include <hl/desktop/desktop_state.h>
#include <hl/platform/store/state.h>

namespace {

// Copies the store's counters and objects out to a caller, and hands such a copy back to be
// restored. A query passes TakeOne to the store's reader, with the object list as context, and
// each call appends one converted object.
bool TakeOne(const hl_internal::store::ObjectState& state, void* context) {
    auto* objects = static_cast<std::vector<DesktopObject>*>(context);
    objects->emplace_back();
    hl_internal::desktop::Assign(state, &objects->back());
    return true;
}

} // namespace

BOOL QueryDesktopSnapshot(DesktopSnapshot* snapshot) {
    if (snapshot == nullptr) return hl_internal::store::RefuseBuffer();
    // Filled apart from the caller's snapshot, so a failed read leaves that one as it was.
    DesktopSnapshot out;
    if (!hl_internal::store::ReadSnapshot(&out.counters, TakeOne, &out.objects)) return FALSE_;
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
