// The store's SQLite VFS: every file SQLite opens for a store connection is
// the file the store checked, by descriptor. Private to hl/platform/store/.
#pragma once

#include <string>

#include <hl/platform/store/store.h>

namespace hl_internal::store {

// The files of one connection. SQLite is given the name Bind returns; the
// VFS maps it, and the names SQLite makes from it ("-journal", "-wal"), to
// the store's folder and file:
// - the database is `file`, a descriptor (O_PATH will do) of the checked
//   file, reopened through /proc/self/fd: no name is looked up again;
// - the journal is opened relative to `folder` (O_NOFOLLOW | O_NONBLOCK |
//   O_CLOEXEC, mode 0600 when made, the folder synced when it is made) and
//   used only when fstat of the open descriptor shows a regular file with
//   one link of `owner`; a journal's deletion (the commit) is made in
//   `folder` and synced there when SQLite asks (synchronous=EXTRA);
// - a WAL or shared-memory file, which the store never has, is refused.
// A refusal makes SQLite's call fail with SQLITE_IOERR (never a journal
// "assumed hot" and played back) and is kept as Refused() says.
struct VfsFiles {
    int folder = -1;
    int file = -1;
    std::string name; // the file's name in `folder`
    std::string path; // the file's path, for the refusal's fault
    uid_t owner = 0;  // whose journal is trusted
    bool writing = false;
};

// The VFS's name for sqlite3_open_v2, registered at the first call.
const char* VfsName();
// Binds `files` to a connection about to be opened: the name to give
// SQLite ("" when every slot is taken: kMaxBoundConnections).
std::string Bind(const VfsFiles& files);
// Forgets the binding of `name` once its connection is closed.
void Unbind(const std::string& name);
// Why the VFS last refused a file of `name`'s connection (kNone when it
// refused none since Bind or ClearRefusal).
StoreFault Refused(const std::string& name);
void ClearRefusal(const std::string& name);

constexpr int kMaxBoundConnections = 8;

} // namespace hl_internal::store
