#include "server/score_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "records/score_file.h"

namespace talmiro {

namespace {

// Splits at CR LF; empty when a line ends otherwise or the last line has no end.
bool splitLines(std::string_view bytes, std::vector<std::string_view>& lines) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find("\r\n");
        if (end == std::string_view::npos) {
            return false;
        }
        const std::string_view line = bytes.substr(0, end);
        if (line.find_first_of("\r\n") != std::string_view::npos) {
            return false;
        }
        lines.push_back(line);
        bytes.remove_prefix(end + 2);
    }
    return true;
}

bool entryWellFormed(std::string_view entry, int index) {
    if (entry.empty()) {
        return true;
    }
    const std::string head = " " + std::to_string(index) + ".";
    if (entry.substr(0, head.size()) != head) {
        return false;
    }
    entry.remove_prefix(head.size());
    while (entry.substr(0, 10) == " A - WRONG") {
        entry.remove_prefix(10);
    }
    while (entry.substr(0, 9) == "B - WRONG") {
        entry.remove_prefix(9);
    }
    return entry.empty();
}

UploadCheck checkScoreFileUpload(std::string_view bytes) {
    std::vector<std::string_view> lines;
    if (!splitLines(bytes, lines)) {
        return {"", "every line of a score file ends with CR LF"};
    }
    if (lines.size() != 102) {
        return {"", "a score file has 102 lines, not " + std::to_string(lines.size())};
    }
    const std::string_view first = lines[0];
    const std::size_t nameEnd = first.find(".KVL");
    if (first.empty() || first[0] != '!' || nameEnd == std::string_view::npos || nameEnd > 10 ||
        first.size() < 42 ||
        first.substr(14, 10).find_first_not_of("0123456789-") != std::string_view::npos) {
        return {"", "line 1 is not the header of a score file"};
    }
    if (lines[1] != std::string(28, ' ')) {
        return {"", "line 2 of a score file holds 28 blanks"};
    }
    for (int entry = 1; entry <= 100; ++entry) {
        if (!entryWellFormed(lines[static_cast<std::size_t>(entry) + 1], entry)) {
            return {"", "line " + std::to_string(entry + 2) + " is not a result entry"};
        }
    }
    return {diskFileName(std::string(first.substr(0, nameEnd + 4))), ""};
}

StoreOutcome storeInFolder(const std::string& folder, const std::string& name,
                           std::string_view bytes) {
    const std::string target = folder + "/" + name;
    const std::string temporary = folder + "/." + name + ".upload";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return {"", std::strerror(errno)};
    }
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        return {"", "the file could not be written"};
    }
    std::string backup;
    if (::access(target.c_str(), F_OK) == 0) {
        for (int n = 1;; ++n) {
            backup = name + ".~" + std::to_string(n) + "~";
            if (::link(target.c_str(), (folder + "/" + backup).c_str()) == 0) {
                break;
            }
            if (errno != EEXIST) {
                ::unlink(temporary.c_str());
                return {"", std::strerror(errno)};
            }
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return {"", std::strerror(errno)};
    }
    return {backup, ""};
}

ClassReport reportOfFolder(const std::string& folder) {
    ClassReport report;
    report.page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Class report</title>"
        "</head><body><h1>Class report</h1><ul>";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".KVL") == 0) {
            std::string shown;
            for (char c : name) {
                shown += c == '<'   ? std::string("&lt;")
                         : c == '&' ? std::string("&amp;")
                                    : std::string(1, c);
            }
            report.page += "<li>" + shown + "</li>";
        }
    }
    report.page += "</ul></body></html>\n";
    report.studentsCsv = "file\r\n";
    report.wordsCsv = "word\r\n";
    return report;
}

}  // namespace

std::string scoreFolderProblemLine(const std::string& folder) {
    const std::string probe = folder + "/.talmiro-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return "talmiro: cannot save score files in " + folder + ": " + std::strerror(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return "";
}

ScoreServices folderScoreServices(const std::string& folder) {
    ScoreServices services;
    services.checkUpload = checkScoreFileUpload;
    services.store = [folder](const std::string& name, std::string_view bytes) {
        return storeInFolder(folder, name, bytes);
    };
    services.buildReport = [folder] { return reportOfFolder(folder); };
    return services;
}

}  // namespace talmiro
