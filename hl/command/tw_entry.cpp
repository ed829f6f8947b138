// tw: the command line read into a verb, its options and its operands.
#include <cstring>

#include <hl/command/command.h>
#include <hl/command/tw.h>

using namespace tw;

namespace {

// kNone is the command line without a verb: one operand shows the object, two set it. TwMain's
// switch and Operands both go through these values, so a new verb needs a case in each as well as
// a row in kVerbs.
enum class Verb { kNone, kCreate, kList, kGet, kUnset, kDelete, kDump, kLoad, kHelp, kVersion };

struct Verbs {
    const char* name;
    Verb verb;
};
constexpr Verbs kVerbs[] = {
    {"--create", Verb::kCreate},   {"--list", Verb::kList},     {"--get", Verb::kGet},
    {"--unset", Verb::kUnset},     {"--delete", Verb::kDelete}, {"--dump", Verb::kDump},
    {"--load", Verb::kLoad},       {"--help", Verb::kHelp},     {"-h", Verb::kHelp},
    {"--version", Verb::kVersion},
};

// An option: "--" and a name, or "-" and a letter. "-1" is an operand (a
// handle with a sign, which FindObject refuses with its reason).
bool IsOption(const char* argument) {
    // A lone "-" is an operand too: its second character is the terminating NUL, which fails the
    // letter test below. That is how "tw --load -" hands "-" to Load.
    if (argument[0] != '-') return false;
    if (argument[1] == '-') return argument[2] != '\0';
    return (argument[1] >= 'a' && argument[1] <= 'z') || (argument[1] >= 'A' && argument[1] <= 'Z');
}

// What Read fills in for TwMain. The pointers are those of argv, not copies, so argv must outlive
// this.
struct CommandLine {
    Verb verb = Verb::kNone;
    const char* verbName = nullptr;
    const char* key = nullptr;
    Options options;
    const char* flagsName = nullptr; // --replace or --update
    std::vector<const char*> operands;
};

// The operands each verb takes: at least, at most.
struct Count {
    std::size_t least, most;
    const char* usage;
};
// KEY is not counted, as Read takes it off beforehand: "--get KEY OBJECT" leaves one operand. The
// usage text is appended to the message about too few or too many arguments.
Count Operands(Verb verb) {
    switch (verb) {
    case Verb::kNone:
        return {1, 2, "usage: tw OBJECT [SETUP]"};
    case Verb::kCreate:
        return {3, 4, "usage: tw --create [--replace|--update] CLASS TITLE LOCATION [SETUP]"};
    case Verb::kList:
        return {0, 1, "usage: tw --list [-z] [FOLDER]"};
    case Verb::kGet:
        return {1, 1, "usage: tw --get [-z] KEY OBJECT"};
    case Verb::kUnset:
        return {1, 1, "usage: tw --unset KEY OBJECT"};
    case Verb::kDelete:
        return {1, 1, "usage: tw --delete OBJECT"};
    case Verb::kLoad:
        return {1, 1, "usage: tw --load FILE|-"};
    case Verb::kDump:
    case Verb::kHelp:
    case Verb::kVersion:
        break;
    }
    return {0, 0, "it takes no operand"};
}

// Reads the command line; TW_OK, or the usage error reported.
int Read(int argc, char** argv, CommandLine* line) {
    int i = 1;
    for (; i < argc && argv[i] != nullptr; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) {
            // Steps over the "--" itself, which would otherwise become the first operand.
            ++i;
            break;
        }
        if (!IsOption(a)) break;
        if (std::strcmp(a, "-z") == 0) {
            line->options.nul = true;
            continue;
        }
        if (std::strcmp(a, "--replace") == 0 || std::strcmp(a, "--update") == 0) {
            // The same flag given twice passes; only the pair --replace and --update is refused.
            if (line->flagsName && std::strcmp(line->flagsName, a) != 0)
                return Report(TW_USAGE, a, std::string("not with ") + line->flagsName);
            line->flagsName = a;
            // Only two names reach this line, and the character after "--" tells them apart: 'r'
            // or 'u'.
            line->options.createFlags = a[2] == 'r' ? CO_REPLACEIFEXISTS : CO_UPDATEIFEXISTS;
            continue;
        }
        const Verbs* found = nullptr;
        // Names match whole, so neither a shortened verb nor letters run together, as in "-zh",
        // are found.
        for (const Verbs& v : kVerbs)
            if (std::strcmp(a, v.name) == 0) found = &v;
        if (found == nullptr) return Report(TW_USAGE, a, "no such option");
        // Compares the verbs and not their spellings: "-h --help" passes, "--list --get" is
        // refused.
        if (line->verb != Verb::kNone && line->verb != found->verb)
            return Report(TW_USAGE, a, std::string("not with ") + line->verbName);
        line->verb = found->verb;
        line->verbName = a;
    }
    // The verb's KEY is its first operand.
    const bool takesKey = line->verb == Verb::kGet || line->verb == Verb::kUnset;
    // For "tw --get TITLE 255189" this makes TITLE the key and leaves 255189 as the only operand.
    if (takesKey && i < argc && argv[i] != nullptr) line->key = argv[i++];
    // Must come before the count below, which would blame a missing OBJECT. verbName is set here,
    // since takesKey needs a verb.
    if (takesKey && line->key == nullptr) return Report(TW_USAGE, line->verbName, "KEY is missing");
    for (; i < argc && argv[i] != nullptr; ++i)
        line->operands.push_back(argv[i]);
    const Count count = Operands(line->verb);
    // The name a count or length error is reported under: the verb as typed, else the first
    // operand, else "tw".
    const char* what = line->verbName           ? line->verbName
                       : line->operands.empty() ? "tw"
                                                : line->operands[0];
    if (line->operands.size() < count.least)
        return Report(TW_USAGE, what, "too few arguments; " + std::string(count.usage));
    if (line->operands.size() > count.most)
        return Report(TW_USAGE, what, "too many arguments; " + std::string(count.usage));
    if (line->flagsName && line->verb != Verb::kCreate)
        return Report(TW_USAGE, line->flagsName, "only with --create");
    // Without a verb, one operand is a query and two are a change, which prints no fields for -z
    // to end.
    const bool nulAllowed = line->verb == Verb::kList || line->verb == Verb::kGet ||
                            (line->verb == Verb::kNone && line->operands.size() == 1);
    if (line->options.nul && !nulAllowed)
        return Report(TW_USAGE, "-z", "only for a query, --list and --get");
    // The setup string, where there is one.
    const char* setup = line->verb == Verb::kNone && line->operands.size() == 2 ? line->operands[1]
                        : line->verb == Verb::kCreate && line->operands.size() == 4
                            ? line->operands[3]
                            : nullptr;
    // A string of exactly TW_MAX_SETUP bytes still passes.
    if (setup != nullptr && std::strlen(setup) > TW_MAX_SETUP)
        return Report(TW_USAGE, what,
                      "the setup string is longer than " + std::to_string(TW_MAX_SETUP) + " bytes");
    return TW_OK;
}

int Version() {
    Output out(STDOUT_HANDLE);
    out.Put(std::string("tw ") + hl_internal::command::Version() + " (" +
            hl_internal::command::BuildDate() + ")\n");
    return Finish(out);
}

// On a terminal, the usage screen as tw alone shows it (paged, with its
// "More" prompt); into a file or pipe the usage text alone, unpaged, so that
// "tw --help | grep usage" waits for nobody.
int Help() {
    // A failed query, a file or a pipe all lead to the plain text; type and attr are looked at
    // only after the query succeeded.
    ULONG type = 0;
    ULONG attr = 0;
    if (DosQueryHType(STDOUT_HANDLE, &type, &attr) == NO_ERROR && type == HANDTYPE_DEVICE &&
        (attr & DEVATTR_STDOUT) != 0)
        return ShowTwUsageScreen();
    Output out(STDOUT_HANDLE);
    out.Put(USAGE_TEXT);
    return Finish(out);
}

} // namespace

int TwMain(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return ShowTwUsageScreen();
    CommandLine line;
    // Read has already reported its error, so the status is only passed on. The indexes into o
    // below rest on the counts Read enforced, such as o[0] for Delete and at least three operands
    // for Create.
    if (int rc = Read(argc, argv, &line); rc != TW_OK) return rc;
    const std::vector<const char*>& o = line.operands;
    switch (line.verb) {
    case Verb::kHelp:
        return Help();
    case Verb::kVersion:
        return Version();
    case Verb::kNone:
        return o.size() == 1 ? Show(o[0], line.options) : Set(o[0], o[1]);
    case Verb::kCreate:
        return Create(o, line.options);
    case Verb::kList:
        return List(o.empty() ? nullptr : o[0], line.options);
    case Verb::kGet:
        return Get(line.key, o[0], line.options);
    case Verb::kUnset:
        return Unset(line.key, o[0]);
    case Verb::kDelete:
        return Delete(o[0]);
    case Verb::kDump:
        return Dump();
    case Verb::kLoad:
        return Load(o[0]);
    }
    return TW_USAGE;
}
