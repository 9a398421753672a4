// `talmiro package`: the browser lesson as a package for a school's learning platform (SCORM
// 1.2 or 2004), a zip file with its manifest, the lesson's files and a teacher's word list.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "program/package_manifest.h"

namespace talmiro {

struct PackageOptions {
    ScormVersion version = ScormVersion::V1_2;
    std::optional<std::string> words;  // a word-list file
    std::optional<std::string> title;
    int masteryPercent = 80;
    bool capitals = false;
    std::optional<std::string> section;  // typed into the login for every student
    std::string out;
    bool force = false;
    std::optional<std::string> webRoot;
    bool help = false;
};

struct ParsedPackageOptions {
    PackageOptions options;
    std::string error;  // one line; empty when the command line is good
};

// The arguments after "package".
ParsedPackageOptions parsePackageOptions(const std::vector<std::string>& arguments);

std::string packageUsageText();

// Returns the exit status: 0 the package written; 2 a bad command line, a list that cannot be
// taught, an output that exists (without --force), or no browser lesson to pack; 1 the zip
// file could not be written.
int runPackageCommand(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& errors);

// The package command is a module the program loads only for "talmiro package", so that a
// lesson never loads the zip library and what it brings. Its one exported function, named by
// kPackageModuleEntry, returns this.
struct PackageModuleEntry {
    const char* build;  // the build the module belongs to
    int (*runPackageCommand)(const std::vector<std::string>& arguments, std::ostream& out,
                             std::ostream& errors);
};
inline constexpr const char* kPackageModuleEntry = "talmiro_package_module";
inline constexpr const char* kPackageModuleFile = "talmiro-package.so";

}  // namespace talmiro
