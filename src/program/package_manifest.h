// The manifest of a learning platform's package of the browser lesson (imsmanifest.xml): one
// organisation of one item, the lesson, launched from the package's own files by relative
// addresses, with the score that passes it.
#pragma once

#include <string>
#include <vector>

namespace talmiro {

enum class ScormVersion { V1_2, V2004 };

struct ManifestSettings {
    ScormVersion version = ScormVersion::V1_2;
    std::string title;               // UTF-8
    int masteryPercent = 80;         // the score, in percent of the most, that passes the lesson
    std::string launch;              // the page and its options, relative to the package's root
    std::vector<std::string> files;  // every file of the lesson, relative to the root
};

std::string scormManifest(const ManifestSettings& settings);

}  // namespace talmiro
