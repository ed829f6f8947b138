// Path composition: JoinPath and ComposePath with its shared result area.
#include <hl/text/cstring.h>

namespace {

// The result area of ComposePath calls made without an output area. It lives
// for the whole program and is empty at its start.
char g_composedPath[CSTRING_MAX_PATH];

// Writes a path into `out`, taking at most `capacity` characters, and shrinks
// every run of backslashes (and, with `colons`, every run of colons) to one as
// it goes. That is the outcome of collapsing "\\\\" and then "::" over the
// whole text (a run of one separator never vanishes, so it cannot join two
// runs of the other); it lets a cut result keep as much of the path as fits,
// and the output area never needs more room than the collapsed path.
class PathWriter {
  public:
    PathWriter(char* out, std::size_t capacity, bool colons)
        : out_(out), capacity_(capacity), colons_(colons) {
        out_[0] = '\0';
    }

    void Add(const char* text) {
        for (; *text != '\0'; ++text)
            Add(*text);
    }

    void Add(char c) {
        if ((c == '\\' || (colons_ && c == ':')) && length_ > 0 && out_[length_ - 1] == c) return;
        if (length_ == capacity_) return;
        out_[length_++] = c;
        out_[length_] = '\0';
    }

  private:
    char* out_;
    std::size_t capacity_;
    bool colons_;
    std::size_t length_ = 0;
};

bool BeginsWithDrive(const char* directory) {
    return directory != nullptr && directory[0] != '\0' && directory[1] == ':';
}

} // namespace

char* JoinPath(const char* pszDirectory, const char* pszName, char* pszOutput) {
    PathWriter writer(pszOutput, static_cast<std::size_t>(-1), false);
    if (pszDirectory != nullptr && *pszDirectory != '\0') {
        writer.Add(pszDirectory);
        writer.Add('\\');
    }
    if (pszName != nullptr) writer.Add(pszName);
    return pszOutput;
}

char* ComposePath(char* pszOutput, const char* pszName, const char* pszExtension,
                  const char* pszDirectory, const char* pszDrive) {
    if (pszName == nullptr || *pszName == '\0') return g_composedPath;
    const bool shared = pszOutput == nullptr;
    char* out = shared ? g_composedPath : pszOutput;
    PathWriter writer(out, shared ? CSTRING_MAX_PATH - 1 : static_cast<std::size_t>(-1), true);
    if (!BeginsWithDrive(pszDirectory) && pszDrive != nullptr && *pszDrive != '\0') {
        writer.Add(pszDrive);
        writer.Add(':');
    }
    if (pszDirectory != nullptr) {
        writer.Add(pszDirectory);
        writer.Add('\\');
    }
    writer.Add(pszName);
    if (pszExtension != nullptr && *pszExtension != '\0') {
        writer.Add('.');
        writer.Add(pszExtension);
    }
    return out;
}
