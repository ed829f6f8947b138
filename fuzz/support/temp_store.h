// A temporary desktop object store for the fuzz targets of the store and the
// desktop routines: a private folder under $TMPDIR (or /tmp), removed when
// the process ends, and OS2_DESKTOP_DB pointed at a new, not yet created
// store file in it for every input, so that each input starts from the
// well-known objects alone and a crash replays the same way.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/support/fuzz_input.h"

namespace fuzz {

class TempStore {
  public:
    // The folder, made on first use.
    static const std::string& Folder() { return Instance().folder_; }

    // Points OS2_DESKTOP_DB at a new store file and removes the files of the
    // one before (the store's connections move to the new path on their next
    // use; a file removed under an open connection stays readable to it).
    static void Fresh() {
        TempStore& s = Instance();
        s.Remove(s.count_);
        ++s.count_;
        setenv("OS2_DESKTOP_DB", s.Path(s.count_).c_str(), 1);
    }

  private:
    TempStore() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hl-fuzz-store-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) Fail("TempStore", "cannot make " + pattern);
        folder_ = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Instance().folder_, ignored);
        });
    }

    static TempStore& Instance() {
        static TempStore* store = new TempStore; // lives until the process ends
        return *store;
    }

    std::string Path(unsigned long n) const {
        return folder_ + "/store-" + std::to_string(n) + ".db";
    }

    void Remove(unsigned long n) const {
        if (n == 0) return;
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(Path(n) + suffix, ignored);
    }

    std::string folder_;
    unsigned long count_ = 0;
};

} // namespace fuzz
