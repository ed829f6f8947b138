// Test seams of the desktop object store, for the project's tests and fuzz
// targets only; not installed. They work through the store's hook object.
#pragma once

#include <hl/platform/os2.h>

namespace hl_internal::store {

// Number of objects in the store, the well-known ones included; -1 when the
// store cannot be read (0 objects stored yet counts the well-known ones).
long ObjectCount();

// Makes the next `count` calls of WinSetObjectData fail without touching the
// store, as when it cannot be written (0 turns it off).
void FailSetObjectData(int count);

// Calls `watch` after every call of WinSetObjectData with its arguments and
// its result; nullptr watches no more.
using SetObjectDataWatch = void (*)(HOBJECT handle, PCSZ setup, BOOL result);
void WatchSetObjectData(SetObjectDataWatch watch);

// Calls `watch` after every call of WinCreateObject with its arguments and
// its result; nullptr watches no more.
using CreateObjectWatch = void (*)(PCSZ className, PCSZ title, PCSZ setup, PCSZ location,
                                   ULONG flags, HOBJECT result);
void WatchCreateObject(CreateObjectWatch watch);

} // namespace hl_internal::store
