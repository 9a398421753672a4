// `talmiro words`: a teacher's word lists checked, the built-in words exported as one, and a
// list's screens previewed; and the reading of a list for `--words`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace talmiro {

// `arguments` follow "words". Returns the exit status: 0 done (a list that can be taught),
// 1 a list that cannot be taught or a file that cannot be written, 2 a bad command line or a
// file that cannot be read.
int runWordsCommand(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& errors);

// The items of the list in `path` for the lesson. False when it cannot be read or taught;
// `report` then holds the lines that say why, each ended by "\n". Warnings go to `report` too.
// `bytes` and `title`, when given, receive the file as it was read and the list's title.
bool readListForLesson(const std::string& path, std::vector<std::string>& items,
                       std::string& report, std::string* bytes = nullptr,
                       std::string* title = nullptr);

}  // namespace talmiro
