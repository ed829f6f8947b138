// The installed tree and the Debian packages. The suite builds this source
// tree once with the release preset in its own temporary folder and installs
// it there; every test then uses that build and that tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;
using hltest::ReadFile;
using hltest::RunOptions;
using hltest::RunResult;
using hltest::TempDir;
using hltest::WriteFile;

namespace {

// The project's version and the packages' Debian revision.
#define DEB_VERSION HL_VERSION "-1"

// What the consumer prints (the library page's examples one after another) when
// drive E: holds docs\a.txt, docs\sub\b.txt and docs\c.log.
const char CONSUMER_OUTPUT[] =
    "E:\\os2\\config.sys | 1 two 1 | 255,189 | 25\n"
    "25.12.1995 14:30 |   38:30:00 | 01 Hour  30 Mins  | Time Error: 13/1/95 -1\n"
    "E:\\docs\\a.txt (6 bytes)\n"
    "E:\\docs\\sub\\b.txt (2 bytes)\n"
    "walk ended with 18\n"
    "OS2 Error 2: SYS0002: The file a.txt cannot be found.\n"
    "desktop 255189 | editor found | 5920 is INVALID_OBJECTID\n"
    "  131074 WPProgram TITLE=List;EXENAME=C:\\bin\\ls;\n"
    "1 in the folder | moved yes | copy in <MY_NOTES> | desktop kept (PROTECTED_CLASS) | folder "
    "gone\n"
    "sqlite: set up before yes | statistics kept | earlier heap limit 0\n";

// Every file the installation puts in place, relative to the prefix.
const std::set<std::string> INSTALLED_FILES = {
    "bin/hl",
    "bin/tw",
    "share/man/man1/hl.1.gz",
    "share/lintian/overrides/hl",
    "share/lintian/overrides/libhl-dev",
    "share/lintian/overrides/libhl1",
    "share/man/man1/tw.1.gz",
    "share/bash-completion/completions/tw",
    "share/bash-completion/completions/hl",
    "share/zsh/vendor-completions/_tw",
    "share/doc/hl/copyright",
    "share/doc/hl/changelog.gz",
    "share/doc/hl/changelog.Debian.gz",
    "share/doc/libhl-dev/copyright",
    "share/doc/libhl-dev/changelog.gz",
    "share/doc/libhl-dev/changelog.Debian.gz",
    "share/doc/libhl1/copyright",
    "share/doc/libhl1/changelog.gz",
    "share/doc/libhl1/changelog.Debian.gz",
    "lib/" HL_LIBARCH "/libhl.a",
    "lib/" HL_LIBARCH "/libhl.so",
    "lib/" HL_LIBARCH "/libhl.so.1",
    "lib/" HL_LIBARCH "/libhl.so.1.0.0",
    "include/hl/platform/os2.h",
    "include/hl/text/cstring.h",
    "include/hl/time/datetime.h",
    "include/hl/errors/errors.h",
    "include/hl/console/console.h",
    "include/hl/files/files.h",
    "include/hl/desktop/desktop.h",
    "lib/" HL_LIBARCH "/cmake/hl/hlConfig.cmake",
    "lib/" HL_LIBARCH "/cmake/hl/hlConfigVersion.cmake",
    "lib/" HL_LIBARCH "/cmake/hl/hlTargets.cmake",
    "lib/" HL_LIBARCH "/cmake/hl/hlTargets-release.cmake",
    "lib/" HL_LIBARCH "/pkgconfig/hl.pc",
};

std::string Tail(const std::string& text) {
    constexpr size_t keep = 6000;
    return text.size() <= keep ? text : "..." + text.substr(text.size() - keep);
}

// Runs `argv` and passes when it ends with status 0; the failure message
// holds the command and the end of its output.
::testing::AssertionResult Succeeds(const std::vector<std::string>& argv,
                                    const RunOptions& options = {}, RunResult* result = nullptr) {
    RunResult r = hltest::Run(argv, options);
    if (result) *result = r;
    if (r.status == 0) return ::testing::AssertionSuccess();
    std::string command;
    for (const auto& a : argv)
        command += a + " ";
    return ::testing::AssertionFailure() << command << "ended with status " << r.status
                                         << (r.timedOut ? " (timed out)" : "") << "\n--- stdout\n"
                                         << Tail(r.out) << "\n--- stderr\n"
                                         << Tail(r.err);
}

RunOptions Long(const std::string& cwd = {}) {
    RunOptions o;
    o.cwd = cwd;
    o.timeoutSeconds = 400;
    return o;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::set<std::string> FilesBelow(const std::string& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) files.insert(e.path().lexically_relative(root).string());
    return files;
}

// The names tests/install/public_symbols.txt lists.
std::set<std::string> PublicNames() {
    std::set<std::string> names;
    std::istringstream in(ReadFile(hlinstall::SourceDir() + "/tests/install/public_symbols.txt"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') names.insert(line);
    return names;
}

// The listed name a demangled symbol belongs to, or "" for none: the name
// itself (a variable, a routine with its parameters), a member of a listed
// class (CException::GetText counts as CException) or its vtable and type
// information.
std::string PublicNameOf(const std::string& symbol, const std::set<std::string>& names) {
    std::string base = symbol.substr(0, symbol.find('('));
    for (const char* prefix : {"typeinfo for ", "typeinfo name for ", "vtable for "})
        if (base.rfind(prefix, 0) == 0) base = base.substr(strlen(prefix));
    // The ABI tag of a routine returning std::string ("Name[abi:cxx11]").
    if (const size_t tag = base.find("[abi:"); tag != std::string::npos) base.erase(tag);
    const std::string owner = base.substr(0, base.find("::"));
    if (names.count(base)) return base;
    if (names.count(owner)) return owner;
    return "";
}

// The symbols `file` defines, demangled, as nm lists them:
// "<address> <type> <name>", one a line.
std::string DefinedSymbols(const std::string& file, bool dynamic = false) {
    std::vector<std::string> argv{HL_NM, "--defined-only", "--extern-only", "--demangle"};
    if (dynamic) argv.push_back("--dynamic");
    argv.push_back(file);
    RunResult r;
    EXPECT_TRUE(Succeeds(argv, {}, &r));
    return r.out;
}

// The program's dynamic section as readelf shows it; empty for a static
// program.
std::string DynamicSection(const std::string& program) {
    RunResult r;
    EXPECT_TRUE(Succeeds({HL_READELF, "--dynamic", "--wide", program}, {}, &r));
    return r.out;
}

// How a consumer links the library: the shared object, or the archive.
struct Linkage {
    const char* name;
    bool shared;
};
const Linkage LINKAGES[] = {{"shared", true}, {"static", false}};

// The consumer needs the shared library exactly when it was linked with it.
void ExpectLinkage(const std::string& program, const Linkage& linkage) {
    const bool needsIt =
        DynamicSection(program).find("(NEEDED)             Shared library: [libhl.so.1]") !=
        std::string::npos;
    EXPECT_EQ(needsIt, linkage.shared) << program;
}

// Compiles the consumer with the compiler alone: its sources, then `flags`
// (what pkg-config gave).
::testing::AssertionResult CompileConsumer(const std::string& output, const std::string& flags) {
    std::vector<std::string> argv{HL_CXX,    "-std=c++17", "-Wall",
                                  "-Wextra", "-Werror",    hlinstall::ConsumerDir() + "/main.cpp"};
    for (const auto& f : hlinstall::ExampleSources())
        argv.push_back(f);
    for (const auto& w : Words(flags))
        argv.push_back(w);
    argv.insert(argv.end(), {"-o", output});
    return Succeeds(argv, Long());
}

// Builds the consumer `program` with the compiler and the flags of the hl.pc
// in `pcDir` (its prefix set to `prefix` when that is given): for the shared
// library the plain flags, with the library's folder as the program's run
// path; for the archive the static flags, linked statically.
::testing::AssertionResult BuildConsumerWithPkgConfig(const std::string& pcDir,
                                                      const std::string& prefix,
                                                      const Linkage& linkage,
                                                      const std::string& program) {
    RunOptions pc;
    pc.env = {{"PKG_CONFIG_PATH", pcDir}};
    std::vector<std::string> query{HL_PKG_CONFIG};
    if (!prefix.empty()) query.push_back("--define-variable=prefix=" + prefix);
    RunResult libdir;
    std::vector<std::string> argv = query;
    argv.insert(argv.end(), {"--variable=libdir", "hl"});
    if (auto ok = Succeeds(argv, pc, &libdir); !ok) return ok;
    argv = query;
    if (!linkage.shared) argv.push_back("--static");
    argv.insert(argv.end(), {"--cflags", "--libs", "hl", "sqlite3"});
    RunResult flags;
    if (auto ok = Succeeds(argv, pc, &flags); !ok) return ok;
    const std::string extra =
        linkage.shared ? " -Wl,-rpath," + Words(libdir.out).at(0) : std::string(" -static");
    return CompileConsumer(program, flags.out + extra);
}

// Builds the consumer project in `dir` with CMake against the hl package
// under `prefix`.
::testing::AssertionResult BuildConsumerWithCMake(const std::string& prefix, const Linkage& linkage,
                                                  const std::string& dir) {
    auto ok = Succeeds({HL_CMAKE, "-G", "Ninja", "-S", hlinstall::ConsumerDir(), "-B", dir,
                        "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_CXX_COMPILER=" HL_CXX,
                        std::string("-DCONSUMER_STATIC=") + (linkage.shared ? "OFF" : "ON")},
                       Long());
    return ok ? Succeeds({HL_CMAKE, "--build", dir}, Long()) : ok;
}

// Runs a consumer program in the fresh folder `dir`: drive E: holds the files
// the walk example lists; the error stream and the store go there, too.
void ExpectConsumerRuns(const std::string& program, const std::string& dir) {
    fs::create_directories(dir + "/drive/docs/sub");
    WriteFile(dir + "/drive/docs/a.txt", "hello\n");
    WriteFile(dir + "/drive/docs/sub/b.txt", "x\n");
    WriteFile(dir + "/drive/docs/c.log", "not listed\n");
    RunOptions o;
    o.cwd = dir;
    o.env = {{"OS2_DRIVE_E", dir + "/drive"},
             {"ERROR_OUTPUT", "E:\\errors.log"},
             {"OS2_DESKTOP_DB", dir + "/desktop.db"}};
    RunResult r = hltest::Run({program}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, CONSUMER_OUTPUT);
    EXPECT_EQ(ReadFile(dir + "/drive/errors.log"), "could not open a.txt\r\n");
}

// Runs an hl binary on "<WP_DESKTOP>" with a store path in `dir`: the handle,
// its low byte as the status, and no store created by the query.
void ExpectDesktopHandle(const std::string& hl, const std::string& dir) {
    RunOptions o;
    o.env = {{"OS2_DESKTOP_DB", dir + "/desktop.db"}};
    RunResult r = hltest::Run({hl, "<WP_DESKTOP>"}, o);
    EXPECT_EQ(r.out, "255189");
    EXPECT_EQ(r.status, 213); // 255189 & 0xFF
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dir + "/desktop.db"));
}

// Runs a tw binary from the same tree on the desktop with a store path in
// `dir`: the usage screen's example, then the query that shows it.
void ExpectDesktopChanged(const std::string& tw, const std::string& dir) {
    RunOptions o;
    o.env = {{"OS2_DESKTOP_DB", dir + "/desktop.db"}};
    RunResult r = hltest::Run({tw, "255189", "BACKGROUND=C:\\OS2\\BITMAP\\PINES.BMP;"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    r = hltest::Run({tw, "<WP_DESKTOP>"}, o);
    EXPECT_EQ(r.out,
              "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;BACKGROUND=C:\\OS2\\BITMAP\\PINES.BMP;\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

} // namespace

class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tmp_ = new TempDir;
        build_ = tmp_->file("build");
        prefix_ = tmp_->file("prefix");
        std::string jobs = std::to_string(std::max(2u, std::thread::hardware_concurrency()));
        setup_ =
            Succeeds({HL_CMAKE, "--preset", "release", "-B", build_}, Long(hlinstall::SourceDir()));
        if (setup_) setup_ = Succeeds({HL_CMAKE, "--build", build_, "-j", jobs}, Long());
        if (setup_) setup_ = Succeeds({HL_CMAKE, "--install", build_, "--prefix", prefix_}, Long());
    }
    static void TearDownTestSuite() {
        delete tmp_;
        tmp_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(setup_); }

    static std::string Dir(const std::string& name) {
        std::string dir = tmp_->file(name);
        fs::create_directories(dir);
        return dir;
    }

    static inline TempDir* tmp_ = nullptr;
    static inline std::string build_;
    static inline std::string prefix_;
    static inline ::testing::AssertionResult setup_ = ::testing::AssertionFailure();
};

TEST_F(Installed, TreeHoldsTheCommandItsPageTheLibraryAndThePublicHeadersOnly) {
    EXPECT_EQ(FilesBelow(prefix_), INSTALLED_FILES);
    ExpectDesktopHandle(prefix_ + "/bin/hl", Dir("installed-hl"));
    ExpectDesktopChanged(prefix_ + "/bin/tw", Dir("installed-tw"));
    // The public headers declare the OS/2 surface and the library's routines
    // only: no internal helper, no test seam.
    for (const auto& file : INSTALLED_FILES) {
        if (file.rfind("include/", 0) != 0) continue;
        SCOPED_TRACE(file);
        const std::string text = ReadFile(prefix_ + "/" + file);
        EXPECT_EQ(text.find("hl_internal"), std::string::npos);
        // Only the desktop's object records hold strings: no other public
        // header needs <string>, and none <map> (the store's internals).
        const bool records = file == "include/hl/desktop/desktop.h";
        for (const char* seam : {"kbd::UseKeySource", "clock::FixClock", "drives::HostPath",
                                 "store::ObjectCount", "#include <map>", "#include <string>"})
            if (!records || std::string(seam) != "#include <string>") {
                EXPECT_EQ(text.find(seam), std::string::npos) << seam;
            }
    }
}

// The archive defines nothing outside the namespace hl_internal but the
// library's named routines and variables and the OS/2 and Workplace Shell
// services (tests/install/public_symbols.txt lists them).
TEST_F(Installed, ArchiveDefinesOnlyTheNamedApiOutsideTheInternalNamespace) {
    const std::set<std::string> allowed = PublicNames();
    std::set<std::string> strays;
    std::istringstream lines(DefinedSymbols(prefix_ + "/lib/" HL_LIBARCH "/libhl.a"));
    for (std::string line; std::getline(lines, line);) {
        // "<address> <type> <name>"; weak (W, V) and unique (u) symbols are the
        // compiler's template and inline instantiations.
        if (line.size() < 20 || line[16] != ' ' || line[18] != ' ') continue; // "file.o:"
        if (line[17] == 'W' || line[17] == 'V' || line[17] == 'u') continue;
        const std::string name = line.substr(19);
        bool internal = false;
        for (const char* prefix :
             {"hl_internal::", "typeinfo for hl_internal::", "typeinfo name for hl_internal::",
              "vtable for hl_internal::", "guard variable for hl_internal::"})
            internal = internal || name.rfind(prefix, 0) == 0;
        if (!internal && PublicNameOf(name, allowed).empty()) strays.insert(name);
    }
    EXPECT_TRUE(strays.empty()) << [&] {
        std::string list;
        for (const auto& s : strays)
            list += "  " + s + "\n";
        return "defined outside hl_internal and not named API:\n" + list;
    }();
}

// The shared library, named by its major version, exports every listed name
// and nothing else, each in the version node HL_1: no internal routine, no
// instantiation of the C++ runtime. It is position-independent code
// throughout (no text relocations) and needs SQLite of its own.
TEST_F(Installed, SharedLibraryExportsThePublicNamesOnly) {
    const std::string lib = prefix_ + "/lib/" HL_LIBARCH "/";
    EXPECT_EQ(fs::read_symlink(lib + "libhl.so"), "libhl.so.1");
    EXPECT_EQ(fs::read_symlink(lib + "libhl.so.1"), "libhl.so.1.0.0");
    const std::string dynamic = DynamicSection(lib + "libhl.so.1.0.0");
    EXPECT_NE(dynamic.find("(SONAME)             Library soname: [libhl.so.1]"), std::string::npos)
        << dynamic;
    EXPECT_NE(dynamic.find("(NEEDED)             Shared library: [libsqlite3.so.0]"),
              std::string::npos)
        << dynamic;
    EXPECT_EQ(dynamic.find("TEXTREL"), std::string::npos) << dynamic;

    const std::set<std::string> allowed = PublicNames();
    std::set<std::string> exported, strays;
    std::istringstream lines(DefinedSymbols(lib + "libhl.so.1.0.0", true));
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> w = Words(line);
        if (w.size() == 3 && w[1] == "A" && w[2] == "HL_1") continue; // the version node
        const size_t at = line.rfind("@@HL_1");
        const std::string name = line.substr(19, at == std::string::npos ? at : at - 19);
        const std::string owner = PublicNameOf(name, allowed);
        if (owner.empty() || at == std::string::npos || at + 6 != line.size())
            strays.insert(line.substr(17));
        else
            exported.insert(owner);
    }
    EXPECT_TRUE(strays.empty()) << [&] {
        std::string list;
        for (const auto& s : strays)
            list += "  " + s + "\n";
        return "exported but not a listed name of HL_1:\n" + list;
    }();
    EXPECT_EQ(exported, allowed);
}

// The archive holds no test seam. The test library hl_platform_testing
// defines every routine the platform's testing.h headers declare, and the
// archive defines none of what that library defines (nor any __wrap_
// routine of the linker).
TEST_F(Installed, ArchiveHoldsNoTestSeam) {
    auto defined = [](const std::string& archive) {
        std::set<std::string> names;
        std::istringstream lines(DefinedSymbols(archive));
        for (std::string line; std::getline(lines, line);) {
            // "<address> <type> <name>"; weak (W, V) and unique (u) symbols
            // are the compiler's template and inline instantiations.
            if (line.size() < 20 || line[16] != ' ' || line[18] != ' ') continue;
            if (line[17] == 'W' || line[17] == 'V' || line[17] == 'u') continue;
            names.insert(line.substr(19));
        }
        return names;
    };
    const std::set<std::string> seams = defined(HL_PLATFORM_TESTING);
    ASSERT_GE(seams.size(), 10u);
    std::set<std::string> seamNames; // without their parameters
    for (const auto& seam : seams)
        seamNames.insert(seam.substr(0, seam.find_first_of("(["))); // "[abi:cxx11]" too

    const std::regex space("namespace (hl_internal::[a-z]+) \\{");
    const std::regex routine("^[A-Za-z_][A-Za-z0-9_:<>,*& ]* ([A-Za-z_][A-Za-z0-9_]*)\\(");
    for (const auto& family : fs::directory_iterator(hlinstall::SourceDir() + "/hl/platform")) {
        const std::string header = family.path().string() + "/testing.h";
        if (!fs::exists(header)) continue;
        std::istringstream in(ReadFile(header));
        std::string space_;
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, space)) space_ = m[1].str() + "::";
            if (space_.empty() || !std::regex_search(line, m, routine)) continue;
            const std::string name = space_ + m[1].str();
            EXPECT_EQ(seamNames.count(name), 1u)
                << header << " declares " << name << ", which the test library does not define";
        }
    }
    for (const auto& name : defined(prefix_ + "/lib/" HL_LIBARCH "/libhl.a")) {
        EXPECT_EQ(seams.count(name), 0u) << "a test seam in the archive: " << name;
        EXPECT_EQ(name.rfind("__wrap_", 0), std::string::npos) << name;
    }
}

// The consumer builds against the installed tree with either form of the
// library, through the CMake package (hl::hl, hl::hl_static) and through
// pkg-config, and runs.
TEST_F(Installed, ConsumerBuildsWithTheCMakePackage) {
    for (const Linkage& linkage : LINKAGES) {
        SCOPED_TRACE(linkage.name);
        const std::string build = Dir(std::string("consumer-cmake-") + linkage.name);
        ASSERT_TRUE(BuildConsumerWithCMake(prefix_, linkage, build));
        ExpectLinkage(build + "/consumer", linkage);
        ExpectConsumerRuns(build + "/consumer", Dir(std::string("run-cmake-") + linkage.name));
    }
}

TEST_F(Installed, ConsumerBuildsWithPkgConfig) {
    const std::string pcDir = prefix_ + "/lib/" HL_LIBARCH "/pkgconfig";
    RunOptions pc;
    pc.env = {{"PKG_CONFIG_PATH", pcDir}};
    // SQLite is what a static link needs besides the archive; the shared
    // library names it itself.
    RunResult r;
    ASSERT_TRUE(Succeeds({HL_PKG_CONFIG, "--print-requires", "hl"}, pc, &r));
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(Succeeds({HL_PKG_CONFIG, "--print-requires-private", "hl"}, pc, &r));
    std::string required = std::string(HL_PC_REQUIRES) + "\n"; // one a line
    std::replace(required.begin(), required.end(), ' ', '\n');
    EXPECT_EQ(r.out, required);
    for (const Linkage& linkage : LINKAGES) {
        SCOPED_TRACE(linkage.name);
        const std::string program = Dir(std::string("consumer-pc-") + linkage.name) + "/consumer";
        ASSERT_TRUE(BuildConsumerWithPkgConfig(pcDir, "", linkage, program));
        ExpectLinkage(program, linkage);
        ExpectConsumerRuns(program, Dir(std::string("run-pc-") + linkage.name));
    }
}

TEST_F(Installed, DebianPackagesHoldTheirFilesAndTheCommandRuns) {
    std::string debs = Dir("debs");
    ASSERT_TRUE(Succeeds({HL_CPACK, "-G", "DEB", "-B", debs}, Long(build_)));
    std::string hlDeb, libDeb, devDeb;
    for (const auto& e : fs::directory_iterator(debs)) {
        std::string name = e.path().filename().string();
        if (e.path().extension() != ".deb") continue;
        if (name.rfind("hl_" DEB_VERSION "_", 0) == 0) hlDeb = e.path().string();
        if (name.rfind("libhl1_" DEB_VERSION "_", 0) == 0) libDeb = e.path().string();
        if (name.rfind("libhl-dev_" DEB_VERSION "_", 0) == 0) devDeb = e.path().string();
    }
    ASSERT_FALSE(hlDeb.empty()) << "no hl_" DEB_VERSION "_<arch>.deb in " << debs;
    ASSERT_FALSE(libDeb.empty()) << "no libhl1_" DEB_VERSION "_<arch>.deb in " << debs;
    ASSERT_FALSE(devDeb.empty()) << "no libhl-dev_" DEB_VERSION "_<arch>.deb in " << debs;

    struct Package {
        std::string deb;
        std::string fields;               // Package, Version, Section as dpkg-deb gives them
        std::vector<std::string> depends; // each in Depends; none: no Depends
        std::string summary;              // the description's first line
        std::set<std::string> files;
    };
    const Package packages[] = {
        {hlDeb,
         "Package: hl\nVersion: " DEB_VERSION "\nSection: utils\n",
         {},
         "Query a desktop object for its handle",
         {"./usr/bin/hl", "./usr/bin/tw", "./usr/share/man/man1/hl.1.gz",
          "./usr/share/man/man1/tw.1.gz", "./usr/share/lintian/overrides/hl",
          "./usr/share/bash-completion/completions/tw",
          "./usr/share/bash-completion/completions/hl",
          "./usr/share/zsh/vendor-completions/_tw",
          "./usr/share/doc/hl/copyright", "./usr/share/doc/hl/changelog.gz",
          "./usr/share/doc/hl/changelog.Debian.gz"}},
        // What the shared library needs, by dpkg-shlibdeps.
        {libDeb,
         "Package: libhl1\nVersion: " DEB_VERSION "\nSection: libs\n",
         {"libc6 (>= ", "libsqlite3-0 (>= ", "libstdc++6 (>= "},
         "Support library of hl (shared library)",
         {"./usr/lib/" HL_LIBARCH "/libhl.so.1 -> libhl.so.1.0.0",
          "./usr/lib/" HL_LIBARCH "/libhl.so.1.0.0", "./usr/share/lintian/overrides/libhl1",
          "./usr/share/doc/libhl1/copyright", "./usr/share/doc/libhl1/changelog.gz",
          "./usr/share/doc/libhl1/changelog.Debian.gz"}},
        {devDeb,
         "Package: libhl-dev\nVersion: " DEB_VERSION "\nSection: libdevel\n",
         {"libhl1 (= " DEB_VERSION "), " HL_DEV_DEPENDS "\n"},
         "Support library of hl (development files)",
         {"./usr/lib/" HL_LIBARCH "/libhl.a", "./usr/lib/" HL_LIBARCH "/libhl.so -> libhl.so.1",
          "./usr/share/lintian/overrides/libhl-dev", "./usr/share/doc/libhl-dev/copyright",
          "./usr/share/doc/libhl-dev/changelog.gz", "./usr/share/doc/libhl-dev/changelog.Debian.gz",
          "./usr/include/hl/platform/os2.h", "./usr/include/hl/text/cstring.h",
          "./usr/include/hl/time/datetime.h", "./usr/include/hl/errors/errors.h",
          "./usr/include/hl/console/console.h", "./usr/include/hl/files/files.h",
          "./usr/include/hl/desktop/desktop.h", "./usr/lib/" HL_LIBARCH "/cmake/hl/hlConfig.cmake",
          "./usr/lib/" HL_LIBARCH "/cmake/hl/hlConfigVersion.cmake",
          "./usr/lib/" HL_LIBARCH "/cmake/hl/hlTargets.cmake",
          "./usr/lib/" HL_LIBARCH "/cmake/hl/hlTargets-release.cmake",
          "./usr/lib/" HL_LIBARCH "/pkgconfig/hl.pc"}},
    };
    std::string root = Dir("root");
    for (const auto& p : packages) {
        SCOPED_TRACE(p.deb);
        RunResult r;
        ASSERT_TRUE(Succeeds({HL_DPKG_DEB, "-f", p.deb, "Package", "Version", "Section"}, {}, &r));
        EXPECT_EQ(r.out, p.fields);
        ASSERT_TRUE(Succeeds({HL_DPKG_DEB, "-f", p.deb, "Depends"}, {}, &r));
        if (p.depends.empty()) {
            EXPECT_EQ(Words(r.out), std::vector<std::string>{});
        }
        for (const auto& d : p.depends)
            EXPECT_NE(r.out.find(d), std::string::npos) << d << " in " << r.out;
        // The static commands name what they embed, SQLite and the C and C++
        // runtimes, by their source packages.
        ASSERT_TRUE(Succeeds({HL_DPKG_DEB, "-f", p.deb, "Built-Using"}, {}, &r));
        if (p.deb == hlDeb) {
            for (const char* source : {"sqlite3 (= ", "glibc (= ", "gcc-"})
                EXPECT_NE(r.out.find(source), std::string::npos) << source << " in " << r.out;
        } else {
            EXPECT_EQ(Words(r.out), std::vector<std::string>{});
        }
        ASSERT_TRUE(Succeeds({HL_DPKG_DEB, "-f", p.deb, "Maintainer", "Description"}, {}, &r));
        EXPECT_NE(r.out.find("Maintainer: Brockmere <"), std::string::npos) << r.out;
        // A summary line, then the long description's indented lines.
        EXPECT_NE(r.out.find("\nDescription: " + p.summary + "\n "), std::string::npos) << r.out;

        // Contents: the files listed and no other (directories aside), a
        // symbolic link as "path -> target".
        ASSERT_TRUE(Succeeds({HL_DPKG_DEB, "-c", p.deb}, {}, &r));
        std::set<std::string> files;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> w = Words(line);
            if (w.size() < 6 || w[0][0] == 'd') continue;
            files.insert(w[0][0] == 'l' && w.size() >= 8 ? w[5] + " -> " + w[7] : w.back());
        }
        EXPECT_EQ(files, p.files);
        ASSERT_TRUE(Succeeds({HL_DPKG_DEB, "-x", p.deb, root}));
        // Debian's own checks find neither an error nor a warning (the
        // static commands' tag is overridden, with the reason).
        if (std::string(HL_LINTIAN).empty()) continue; // skipped at the end
        EXPECT_TRUE(Succeeds({HL_LINTIAN, "--fail-on", "error,warning", p.deb}, Long(), &r));
        EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("W: "), std::string::npos) << r.out;
    }

    // The shared library exports the symbols packaging/libhl1.symbols lists,
    // no more and no fewer (dpkg-gensymbols at its strictest), and its
    // package's symbols file is what dpkg-gensymbols makes of that list.
    RunResult r;
    const std::string tree = Dir("libhl1-tree"), symbols = tmp_->file("libhl1.symbols");
    ASSERT_TRUE(Succeeds({HL_DPKG_DEB, "-R", libDeb, tree}));
    EXPECT_TRUE(Succeeds({HL_DPKG_GENSYMBOLS, "-v" DEB_VERSION, "-plibhl1", "-P" + tree,
                          "-I" + hlinstall::SourceDir() + "/packaging/libhl1.symbols",
                          "-O" + symbols, "-c4"},
                         Long(), &r));
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadFile(tree + "/DEBIAN/symbols"), ReadFile(symbols));

    // The packaged commands are static (their package depends on nothing)
    // and run; their manual pages render.
    for (const char* command : {"hl", "tw"}) {
        r = hltest::Run({HL_LDD, root + "/usr/bin/" + command});
        EXPECT_NE(r.status, 0) << command << " is dynamically linked:\n" << r.out;
    }
    ExpectDesktopHandle(root + "/usr/bin/hl", Dir("packaged-hl"));
    ExpectDesktopChanged(root + "/usr/bin/tw", Dir("packaged-tw"));
    // The command-level tests, run against the packaged commands.
    RunOptions packaged = Long();
    packaged.env = {{"HL_COMMAND_DIR", root + "/usr/bin"}};
    EXPECT_TRUE(Succeeds({HL_TEST_COMMAND, "--gtest_brief=1"}, packaged));
    EXPECT_TRUE(
        Succeeds({HL_TEST_PLATFORM, "--gtest_brief=1", "--gtest_filter=StoreEdges.*"}, packaged));
    RunOptions ascii;
    ascii.env = {{"LC_ALL", "C"}, {"MANWIDTH", "80"}};
    const std::pair<const char*, const char*> pages[] = {
        {"hl", "hl - query a desktop object for its handle"},
        {"tw", "tw - change a desktop object's settings"}};
    for (const auto& [page, name] : pages) {
        ASSERT_TRUE(
            Succeeds({HL_MAN, "-l", root + "/usr/share/man/man1/" + std::string(page) + ".1.gz"},
                     ascii, &r));
        EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
        // The page's footer carries the build's version and date.
        EXPECT_NE(r.out.find("hl " HL_VERSION), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(HL_MANUAL_DATE), std::string::npos) << r.out;
    }

    // The packaged hl.pc says prefix=/usr, so that pkg-config adds no flag
    // for the system's own include and library folders; with its prefix put
    // where the packages were unpacked, the library works from there, as the
    // CMake package does, each with the shared library and the archive.
    const std::string pcDir = root + "/usr/lib/" HL_LIBARCH "/pkgconfig";
    RunOptions pc;
    pc.env = {{"PKG_CONFIG_PATH", pcDir}};
    EXPECT_EQ(ReadFile(pcDir + "/hl.pc").rfind("prefix=/usr\n", 0), 0u);
    ASSERT_TRUE(Succeeds({HL_PKG_CONFIG, "--cflags", "hl"}, pc, &r));
    EXPECT_EQ(r.out.find("-I"), std::string::npos) << r.out;
    for (const Linkage& linkage : LINKAGES) {
        SCOPED_TRACE(linkage.name);
        const std::string program =
            Dir(std::string("consumer-deb-pc-") + linkage.name) + "/consumer";
        ASSERT_TRUE(BuildConsumerWithPkgConfig(pcDir, root + "/usr", linkage, program));
        ExpectLinkage(program, linkage);
        ExpectConsumerRuns(program, Dir(std::string("run-deb-pc-") + linkage.name));
        const std::string build = Dir(std::string("consumer-deb-cmake-") + linkage.name);
        ASSERT_TRUE(BuildConsumerWithCMake(root + "/usr", linkage, build));
        ExpectLinkage(build + "/consumer", linkage);
        ExpectConsumerRuns(build + "/consumer", Dir(std::string("run-deb-cmake-") + linkage.name));
    }
    if (std::string(HL_LINTIAN).empty())
        GTEST_SKIP() << "lintian is not installed (tools/install-deps installs it): the packages "
                        "were not checked by it";
}
