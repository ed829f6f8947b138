// Test seams of the desktop object store, for the project's tests and fuzz
// targets only; not installed.
#pragma once

namespace hl_internal::store {

// Number of objects in the store, the well-known ones included; -1 when the
// store cannot be read (0 objects stored yet counts the well-known ones).
long ObjectCount();

// Makes the next `count` calls of WinSetObjectData fail without touching the
// store (0 turns it off).
void FailSetObjectData(int count);

} // namespace hl_internal::store
