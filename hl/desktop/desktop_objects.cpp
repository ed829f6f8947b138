// Objects read back whole, visited and composed as setup strings, one
// setting removed: the library's words over the store's own routines.
#include <string>
#include <utility>

#include <hl/desktop/desktop.h>
#include <hl/desktop/desktop_state.h>
#include <hl/platform/store/state.h>
#include <hl/platform/store/store.h>

namespace {

// Translates between the store's records and DesktopObject, and turns the store's results into
// BOOL or LONG. The two listing calls pack the caller's visitor and context into a Visit on their
// own stack, and its address comes back to VisitOne or ListOne with each object. Those fill the
// one shared record and pass on the visitor's answer, where false stops the walk.
struct Visit {
    DesktopObjectVisitor visit;
    void* context;
    DesktopObject object; // one for every visit: its strings keep their room
};

bool VisitOne(const hl_internal::store::ObjectState& state, void* context) {
    Visit* v = static_cast<Visit*>(context);
    if (v->visit == nullptr) return true; // counting only
    hl_internal::desktop::Assign(state, &v->object);
    // Compared with FALSE_, so a visitor that returns 2 continues the walk just as TRUE_ does.
    return v->visit(v->object, v->context) != FALSE_;
}

// ListDesktopObjects' visit: the row's texts into the one record, whose
// strings keep their room from one row to the next.
bool ListOne(const hl_internal::store::ObjectRow& row, void* context) {
    Visit* v = static_cast<Visit*>(context);
    if (v->visit == nullptr) return true; // counting only
    // The settings are not assigned below; they stay empty as the Visit was built.
    DesktopObject& o = v->object;
    o.handle = row.handle;
    o.className.assign(row.className);
    o.title.assign(row.title);
    o.objectId.assign(row.objectId);
    o.location.assign(row.location);
    return v->visit(o, v->context) != FALSE_;
}

} // namespace

// Overwrites all six fields, because VisitOne's record still holds the previous object.
void hl_internal::desktop::Assign(const hl_internal::store::ObjectState& state,
                                  DesktopObject* object) {
    object->handle = state.handle;
    object->className = state.className;
    object->title = state.title;
    object->objectId = state.objectId;
    object->location = state.location;
    object->settings = state.settings;
}

// Moves the texts and settings out, so the caller must not rely on the state's contents
// afterwards.
DesktopObject hl_internal::desktop::FromState(hl_internal::store::ObjectState&& state) {
    DesktopObject o;
    o.handle = state.handle;
    o.className = std::move(state.className);
    o.title = std::move(state.title);
    o.objectId = std::move(state.objectId);
    o.location = std::move(state.location);
    o.settings = std::move(state.settings);
    return o;
}

hl_internal::store::ObjectState hl_internal::desktop::ToState(const DesktopObject& object) {
    hl_internal::store::ObjectState s;
    s.handle = object.handle;
    s.className = object.className;
    s.title = object.title;
    s.objectId = object.objectId;
    s.location = object.location;
    s.settings = object.settings;
    return s;
}

BOOL ComposeObjectSetup(const DesktopObject& object, std::string* setup) {
    if (setup == nullptr) return FALSE_;
    bool stands = false;
    std::string text =
        hl_internal::store::ComposeSetup(object.objectId, object.title, object.settings, &stands);
    // Cleared before the swap, so a refused object leaves neither partial text nor the caller's
    // earlier text in *setup.
    if (!stands) text.clear();
    setup->swap(text);
    return stands ? TRUE_ : FALSE_;
}

BOOL QueryDesktopObject(HOBJECT handle, DesktopObject* object) {
    if (object == nullptr) return hl_internal::store::RefuseBuffer();
    hl_internal::store::ObjectState state;
    // A failed read returns before *object is assigned, leaving the caller's record as it was.
    if (!hl_internal::store::ReadObjectState(handle, &state)) return FALSE_;
    *object = hl_internal::desktop::FromState(std::move(state));
    return TRUE_;
}

LONG ForEachDesktopObject(PCSZ folder, DesktopObjectVisitor visit, void* context) {
    Visit v{visit, context, {}};
    // An empty folder text still passes a pointer and asks for objects with an empty location;
    // only null lifts the filter.
    const std::string location = folder != nullptr ? folder : "";
    return static_cast<LONG>(
        hl_internal::store::VisitObjects(folder != nullptr ? &location : nullptr, VisitOne, &v));
}

LONG ListDesktopObjects(PCSZ folder, DesktopObjectVisitor visit, void* context) {
    Visit v{visit, context, {}};
    // Lives until the call returns, so the pointer passed below stays valid through every visit.
    const std::string location = folder != nullptr ? folder : "";
    return static_cast<LONG>(
        hl_internal::store::VisitObjectRows(folder != nullptr ? &location : nullptr, ListOne, &v));
}

BOOL RemoveObjectSetting(HOBJECT handle, PCSZ key) {
    return hl_internal::store::RemoveSetting(handle, key) ? TRUE_ : FALSE_;
}
