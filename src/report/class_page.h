// The class's results as one self-contained web page: no scripts, no fonts or pictures from
// anywhere else, charts in inline SVG and CSS, and a print layout for A4 landscape.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/class_results.h"

namespace talmiro {

struct PageContext {
    std::string folder;  // the score folder as the teacher named it (UTF-8)
    std::string madeAt;  // when the report was made, "YYYY-MM-DD HH:MM"
};

// Text made safe for an HTML element's content or a quoted attribute value.
std::string escapeHtml(std::string_view text);
// A text in PC codes, as safe HTML in UTF-8.
std::string pcTextHtml(std::string_view pcText);
// A figure of the pages' tables: a real minus sign reads better than a hyphen among figures.
std::string figureHtml(long long n);

std::string classPage(const ClassResults& results, const PageContext& context);
// Every list's results of a folder, one part each; `filter` says which results when not all
// ("section OPC, 2026-12-01 to 2026-12-31"); `studentLinks`, where given, the address of each
// student's own page, list by list, in the order of the list's students.
std::string folderPage(const FolderResults& results, const PageContext& context,
                       std::string_view filter = {},
                       const std::vector<std::vector<std::string>>* studentLinks = nullptr);
// The same page handed to `write` a piece at a time as it is made, so that the page of a large
// folder is never held whole; false from `write` stops it, and is returned.
bool writeFolderPage(const FolderResults& results, const PageContext& context,
                     std::string_view filter,
                     const std::vector<std::vector<std::string>>* studentLinks,
                     const std::function<bool(std::string_view)>& write);

}  // namespace talmiro
