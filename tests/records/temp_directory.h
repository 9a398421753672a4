// A fresh temporary directory as the current directory for the life of the object; the old
// current directory comes back and the temporary one is removed afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace talmiro::testing {

class TempDirectory {
public:
    TempDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "talmiro-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The names of the plain files and directories in it, sorted, hidden ones included.
    std::string listing() const { return listingOf(path_); }

    static std::string listingOf(const std::filesystem::path& folder) {
        std::string names;
        std::error_code ignored;
        std::set<std::string> sorted;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            sorted.insert(entry.path().filename().string());
        }
        for (const std::string& name : sorted) {
            names += name + "\n";
        }
        return names;
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// The whole content of a file, or "<missing>".
inline std::string fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace talmiro::testing
