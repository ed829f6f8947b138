// Shared by the installation and documentation tests: where things are.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace hlinstall {

inline std::string SourceDir() {
    return HL_SOURCE_DIR;
}

inline std::string ConsumerDir() {
    return SourceDir() + "/tests/install/consumer";
}

// The examples of docs/library.md, as the consumer project compiles them: every
// examples/*.cpp, sorted by path.
inline std::vector<std::string> ExampleSources() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ConsumerDir() + "/examples"))
        if (entry.path().extension() == ".cpp") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace hlinstall
