// Private to the desktop object utilities: DesktopObject to and from the
// store's own record of an object.
#pragma once

#include <hl/desktop/desktop.h>
#include <hl/platform/store/state.h>

namespace hl_internal::desktop {

// `object` made `state`, reusing the room of its strings.
void Assign(const hl_internal::store::ObjectState& state, DesktopObject* object);
// `state` moved into a DesktopObject.
DesktopObject FromState(hl_internal::store::ObjectState&& state);
hl_internal::store::ObjectState ToState(const DesktopObject& object);

} // namespace hl_internal::desktop
