// Objects read back whole: one object, every object or a folder's, and the
// whole store with its counters. Each call reads in one read transaction,
// so that it sees the store as one commit left it, whatever other processes
// change meanwhile; what it read is handed out only after the transaction
// ends, so that a slow caller never keeps a writer waiting.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <hl/platform/store/classes.h>
#include <hl/platform/store/connection.h>
#include <hl/platform/store/state.h>
#include <hl/platform/store/statement.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {
namespace {

// The counters a new store starts with (FillIn).
constexpr HOBJECT kFirstAbstract = 0x20001;
constexpr HOBJECT kFirstFileSystem = 0x30001;

ObjectState FromWellKnown(const WellKnown& w) {
    ObjectState s;
    s.handle = w.handle;
    s.className = w.className;
    s.title = w.title;
    s.objectId = w.objectId;
    s.location = w.location;
    return s;
}

// The objects of one read, their texts one after another in one buffer:
// a store of 100,000 objects is read with a few allocations, not one a
// field.
class Rows {
  public:
    struct Text {
        std::size_t at, size;
    };
    struct Object {
        HOBJECT handle;
        Text className, title, objectId, location;
        std::size_t firstSetting, settings;
    };
    std::vector<Object> objects;
    std::vector<std::pair<Text, Text>> settings;

    Text Keep(std::string_view text) {
        const Text t{text_.size(), text.size()};
        text_.append(text);
        return t;
    }
    void Assign(std::string& to, Text t) const { to.assign(text_, t.at, t.size); }
    // Fills `*state` with object `i`, reusing its strings' room.
    void Fill(std::size_t i, ObjectState* state) const {
        const Object& o = objects[i];
        state->handle = o.handle;
        Assign(state->className, o.className);
        Assign(state->title, o.title);
        Assign(state->objectId, o.objectId);
        Assign(state->location, o.location);
        state->settings.resize(o.settings);
        for (std::size_t k = 0; k < o.settings; ++k) {
            Assign(state->settings[k].first, settings[o.firstSetting + k].first);
            Assign(state->settings[k].second, settings[o.firstSetting + k].second);
        }
    }

  private:
    std::string text_;
};

// Reads the objects (all, or those located in `*folder`) with their
// settings, by handle, into `out`: false on a store error.
bool ReadObjects(sqlite3* db, const std::string* folder, Rows& out) {
    const char* countSql = folder == nullptr ? "SELECT COUNT(*) FROM objects"
                                             : "SELECT COUNT(*) FROM objects WHERE location = ?1";
    const char* objectsSql = folder == nullptr
                                 ? "SELECT handle, class, title, COALESCE(object_id, ''), location "
                                   "FROM objects ORDER BY handle"
                                 : "SELECT handle, class, title, COALESCE(object_id, ''), location "
                                   "FROM objects WHERE location = ?1 ORDER BY handle";
    const char* settingsSql =
        folder == nullptr ? "SELECT handle, key, value FROM settings "
                            "WHERE key NOT IN ('OBJECTID', 'TITLE') ORDER BY handle, key"
                          : "SELECT handle, key, value FROM settings "
                            "WHERE handle IN (SELECT handle FROM objects WHERE location = ?1) "
                            "AND key NOT IN ('OBJECTID', 'TITLE') ORDER BY handle, key";
    Statement count(db, countSql);
    Statement objects(db, objectsSql);
    Statement settings(db, settingsSql);
    if (!count.ok() || !objects.ok() || !settings.ok()) return false;
    if (folder != nullptr) {
        count.bind(1, *folder);
        objects.bind(1, *folder);
        settings.bind(1, *folder);
    }
    if (count.step() != SQLITE_ROW) return false;
    out.objects.reserve(static_cast<std::size_t>(count.intColumn(0)));
    int rc;
    while ((rc = objects.step()) == SQLITE_ROW) {
        Rows::Object o;
        o.handle = static_cast<HOBJECT>(objects.intColumn(0));
        o.className = out.Keep(objects.textView(1));
        o.title = out.Keep(objects.textView(2));
        o.objectId = out.Keep(objects.textView(3));
        o.location = out.Keep(objects.textView(4));
        o.firstSetting = o.settings = 0;
        out.objects.push_back(o);
    }
    if (rc != SQLITE_DONE) return false;
    // Both runs are by handle: one pass puts each setting with its object.
    auto at = out.objects.begin();
    while ((rc = settings.step()) == SQLITE_ROW) {
        const HOBJECT handle = static_cast<HOBJECT>(settings.intColumn(0));
        while (at != out.objects.end() && at->handle < handle)
            ++at;
        if (at == out.objects.end()) break;
        if (at->handle != handle) continue;
        if (at->settings++ == 0) at->firstSetting = out.settings.size();
        out.settings.emplace_back(out.Keep(settings.textView(1)), out.Keep(settings.textView(2)));
    }
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// The rows of one read without their settings, packed one after another
// in blocks of kRowBlockBytes that never move once written, so that a store
// of 100,000 objects is read with a few allocations and little memory (on
// a short-lived process each fresh page costs more than the bytes it
// holds). A row is its handle (4 bytes), then for each text a code
// (LEB128): for the class and the location, which repeat from row to row,
// 0 or 1 names one of the last two such texts kept, anything else is
// 2 + the size of the text that follows; for the title and the object ID
// the code is the size. A row larger than a block gets a block of its own.
class RowBlocks {
  public:
    static constexpr std::size_t kRowBlockBytes = std::size_t{1} << 20;
    static constexpr std::size_t kRowTexts = 4; // class, title, object ID, location

    void Add(HOBJECT handle, const std::string_view (&texts)[kRowTexts]) {
        std::size_t most = sizeof handle;
        for (const std::string_view& t : texts)
            most += kMaxCodeBytes + t.size();
        char* at = Room(most);
        char* const start = at;
        std::memcpy(at, &handle, sizeof handle);
        at += sizeof handle;
        for (std::size_t i = 0; i < kRowTexts; ++i) {
            const std::string_view t = texts[i];
            if (kRepeats[i]) {
                std::string_view* recent = add_[i];
                if (t == recent[0]) {
                    at = PutCode(at, 0);
                    continue;
                }
                if (t == recent[1]) {
                    at = PutCode(at, 1);
                    continue;
                }
                at = PutCode(at, kKept + t.size());
                recent[1] = recent[0];
                recent[0] = std::string_view(at, t.size());
            } else {
                at = PutCode(at, t.size());
            }
            if (!t.empty()) std::memcpy(at, t.data(), t.size()); // an empty one may have no data
            at += t.size();
        }
        blocks_.back().used += static_cast<std::size_t>(at - start);
    }

    // Calls `each` with every row in the order added until it returns false;
    // the number of calls.
    template <typename Each> long ForEach(Each each) const {
        std::string_view recent[kRowTexts][kKept] = {};
        long calls = 0;
        for (const Block& b : blocks_) {
            const char* at = b.bytes.get();
            const char* const end = at + b.used;
            while (at < end) {
                ObjectRow row;
                std::memcpy(&row.handle, at, sizeof row.handle);
                at += sizeof row.handle;
                std::string_view* texts[kRowTexts] = {&row.className, &row.title, &row.objectId,
                                                      &row.location};
                for (std::size_t i = 0; i < kRowTexts; ++i) {
                    std::size_t code = 0;
                    at = GetCode(at, &code);
                    if (kRepeats[i]) {
                        if (code < kKept) {
                            *texts[i] = recent[i][code];
                            continue;
                        }
                        code -= kKept;
                        recent[i][1] = recent[i][0];
                        recent[i][0] = std::string_view(at, code);
                    }
                    *texts[i] = std::string_view(at, code);
                    at += code;
                }
                ++calls;
                if (!each(row)) return calls;
            }
        }
        return calls;
    }

  private:
    static constexpr std::size_t kKept = 2; // texts kept for a repeat
    static constexpr bool kRepeats[kRowTexts] = {true, false, false, true};
    // A code's bytes at most: SQLite's texts are shorter than 2^31 bytes
    // (SQLITE_MAX_LENGTH), so a code fits in 32 bits, 7 of them a byte.
    static constexpr std::size_t kMaxCodeBytes = 5;
    static char* PutCode(char* at, std::size_t code) {
        while (code >= 0x80) {
            *at++ = static_cast<char>(code | 0x80);
            code >>= 7;
        }
        *at++ = static_cast<char>(code);
        return at;
    }
    static const char* GetCode(const char* at, std::size_t* code) {
        std::size_t value = 0;
        for (unsigned shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(*at++);
            value |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (byte < 0x80) break;
        }
        *code = value;
        return at;
    }
    struct Block {
        std::unique_ptr<char[]> bytes; // left uninitialised: every byte used is written
        std::size_t used, size;
    };
    // Room for `size` bytes at the end of the last block, or in a new one.
    char* Room(std::size_t size) {
        if (blocks_.empty() || blocks_.back().size - blocks_.back().used < size) {
            const std::size_t room = std::max(size, kRowBlockBytes);
            blocks_.push_back(Block{std::unique_ptr<char[]>(new char[room]), 0, room});
        }
        return blocks_.back().bytes.get() + blocks_.back().used;
    }
    std::vector<Block> blocks_;
    std::string_view add_[kRowTexts][kKept] = {}; // the texts kept, in the blocks
};

// Column `index` of the row `stmt` stands on as text; a null value as "".
// It is read from the column's value (sqlite3_value_text and _bytes): one
// library entry a text fewer than sqlite3_column_text and _bytes, which a
// list of 100,000 objects calls 400,000 times. The value is unprotected,
// which is sound here: the connection has no mutex of its own and one
// thread uses it (Open).
std::string_view ColumnText(sqlite3_stmt* stmt, int index) {
    sqlite3_value* value = sqlite3_column_value(stmt, index);
    const unsigned char* text = sqlite3_value_text(value);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

// Reads the objects (all, or those located in `*folder`) without their
// settings, by handle, into `out`: one statement.
bool ReadRows(sqlite3* db, const std::string* folder, RowBlocks& out) {
    const char* sql = folder == nullptr ? "SELECT handle, class, title, object_id, location "
                                          "FROM objects ORDER BY handle"
                                        : "SELECT handle, class, title, object_id, location "
                                          "FROM objects WHERE location = ?1 ORDER BY handle";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(stmt, sqlite3_finalize);
    if (folder != nullptr &&
        sqlite3_bind_text(stmt, 1, folder->data(), static_cast<int>(folder->size()),
                          SQLITE_STATIC) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const std::string_view texts[RowBlocks::kRowTexts] = {
            ColumnText(stmt, 1), ColumnText(stmt, 2), ColumnText(stmt, 3), ColumnText(stmt, 4)};
        out.Add(static_cast<HOBJECT>(sqlite3_column_int64(stmt, 0)), texts);
    }
    return rc == SQLITE_DONE;
}

} // namespace

Failure ReadState(sqlite3* db, HOBJECT handle, ObjectState* state, bool* found) {
    *found = false;
    Statement object(db, "SELECT class, title, COALESCE(object_id, ''), location "
                         "FROM objects WHERE handle = ?1");
    if (!object.ok()) return OfSqlite();
    const int rc = object.bind(1, static_cast<long long>(handle)).step();
    if (rc == SQLITE_DONE) return Failure{};
    if (rc != SQLITE_ROW) return OfSqlite();
    ObjectState s;
    s.handle = handle;
    s.className = object.textColumn(0);
    s.title = object.textColumn(1);
    s.objectId = object.textColumn(2);
    s.location = object.textColumn(3);
    Statement settings(db, "SELECT key, value FROM settings "
                           "WHERE handle = ?1 AND key NOT IN ('OBJECTID', 'TITLE') ORDER BY key");
    if (!settings.ok()) return OfSqlite();
    settings.bind(1, static_cast<long long>(handle));
    int step;
    while ((step = settings.step()) == SQLITE_ROW)
        s.settings.emplace_back(settings.textColumn(0), settings.textColumn(1));
    if (step != SQLITE_DONE) return OfSqlite();
    *state = std::move(s);
    *found = true;
    return Failure{};
}

bool RefuseBuffer() {
    BeginCall();
    return Report(Request(WPERR_INVALID_BUFFER));
}

bool IsWellKnown(const ObjectState& s) {
    for (const WellKnown& w : kWellKnown)
        if (w.handle == s.handle) return true;
    return false;
}

bool Marked(const ObjectState& s, const char* key) {
    for (const auto& [k, v] : s.settings) {
        if (k != key) continue;
        std::string upper;
        for (char c : v)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper == "YES";
    }
    return false;
}

Failure ReadExisting(sqlite3* db, HOBJECT handle, ObjectState* state) {
    bool found = false;
    if (Failure f = ReadState(db, handle, state, &found); !f.ok()) return f;
    return found ? Failure{} : Request(WPERR_OBJECT_NOT_FOUND);
}

bool ReadObjectState(HOBJECT handle, ObjectState* state) {
    BeginCall();
    ObjectState read;
    const Failure f = Read([&](sqlite3* db) -> Failure {
        if (db != nullptr) return ReadExisting(db, handle, &read);
        for (const WellKnown& w : kWellKnown)
            if (w.handle == handle) {
                read = FromWellKnown(w);
                return Failure{};
            }
        return Request(WPERR_OBJECT_NOT_FOUND);
    });
    if (!Report(f)) return false;
    *state = std::move(read);
    return true;
}

long VisitObjects(const std::string* folder, StateVisitor visit, void* context) {
    BeginCall();
    bool none = false;
    Rows rows;
    const Failure f = Read([&](sqlite3* db) -> Failure {
        none = db == nullptr;
        rows = Rows{};
        return none || ReadObjects(db, folder, rows) ? Failure{} : OfSqlite();
    });
    if (!Report(f)) return -1;
    long visited = 0;
    if (none) {
        for (const WellKnown& w : kWellKnown)
            if (folder == nullptr || *folder == w.location) {
                ++visited;
                if (!visit(FromWellKnown(w), context)) break;
            }
        return visited;
    }
    ObjectState state;
    for (std::size_t i = 0; i < rows.objects.size(); ++i) {
        rows.Fill(i, &state);
        ++visited;
        if (!visit(state, context)) break;
    }
    return visited;
}

long VisitObjectRows(const std::string* folder, RowVisitor visit, void* context) {
    BeginCall();
    bool none = false;
    RowBlocks rows;
    const Failure f = Read([&](sqlite3* db) -> Failure {
        none = db == nullptr;
        rows = RowBlocks{};
        return none || ReadRows(db, folder, rows) ? Failure{} : OfSqlite();
    });
    if (!Report(f)) return -1;
    if (none) {
        long visited = 0;
        for (const WellKnown& w : kWellKnown)
            if (folder == nullptr || *folder == w.location) {
                ++visited;
                const ObjectRow row{w.handle, w.className, w.title, w.objectId, w.location};
                if (!visit(row, context)) break;
            }
        return visited;
    }
    return rows.ForEach([&](const ObjectRow& row) { return visit(row, context); });
}

bool ReadSnapshot(std::vector<std::pair<std::string, HOBJECT>>* counters, StateVisitor each,
                  void* context) {
    BeginCall();
    bool none = false;
    std::vector<std::pair<std::string, HOBJECT>> read;
    Rows rows;
    const Failure f = Read([&](sqlite3* db) -> Failure {
        none = db == nullptr;
        read.clear();
        rows = Rows{};
        if (none) return Failure{};
        Statement c(db, "SELECT name, next FROM counters ORDER BY name");
        if (!c.ok()) return OfSqlite();
        int rc;
        while ((rc = c.step()) == SQLITE_ROW)
            read.emplace_back(c.textColumn(0), static_cast<HOBJECT>(c.intColumn(1)));
        return rc == SQLITE_DONE && ReadObjects(db, nullptr, rows) ? Failure{} : OfSqlite();
    });
    if (!Report(f)) return false;
    if (none) {
        *counters = {{"abstract", kFirstAbstract}, {"filesystem", kFirstFileSystem}};
        for (const WellKnown& w : kWellKnown)
            each(FromWellKnown(w), context);
        return true;
    }
    *counters = std::move(read);
    ObjectState state;
    for (std::size_t i = 0; i < rows.objects.size(); ++i) {
        rows.Fill(i, &state);
        each(state, context);
    }
    return true;
}

} // namespace hl_internal::store
