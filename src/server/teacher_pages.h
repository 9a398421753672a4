// The administrator's page of the school's teachers: who they are, and a form that adds one,
// whose code is shown once on the page that answers it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/school_store.h"

namespace talmiro {

// `message` (plain text) above the list; `added` with its code when one was just added.
std::string teachersPage(const std::vector<Teacher>& teachers, const std::string& message,
                         const AddedTeacher* added = nullptr);

// The answer to a teacher whose session opens nothing of this class; an administrator gets the
// link to the teachers' page.
std::string othersClassPage(const Teacher& teacher);

}  // namespace talmiro

namespace talmiro {

// The class's own page for its teacher: the students' address (at `origin`, such as
// "http://192.0.2.7:8080") with the class's settings in it, renewing its code, closing it,
// and its capitals, speech and retention settings. `message` (plain text) above them.
std::string classSettingsPage(const SchoolClass& schoolClass, const std::string& origin,
                              const std::string& message, const std::string& base = "/report/");

// The students' address of the class at `origin`.
std::string studentsAddress(const SchoolClass& schoolClass, const std::string& origin);

// The page's address (`path` and its query's `params`) with the class's capitals and speech
// settings where it says otherwise, every other argument kept in its order: a link given out
// before the teacher changed them still opens the lesson as the class has it now. nullopt
// when the address says what the class has.
std::optional<std::string> addressWithClassSettings(
    const SchoolClass& schoolClass, const std::string& path,
    const std::vector<std::pair<std::string, std::string>>& params);

}  // namespace talmiro

namespace talmiro {

// Where the pages of one class are on a server of all the school's classes.
std::string classPagesAddress(std::int64_t classId);

// What the teacher's form for a new class sends.
struct ClassForm {
    std::string name;
    std::string section;
    std::string listDigest;  // empty: the built-in words
    std::string folderName;
};

// The signed-in teacher's own classes, each with its links (report, word list, roster, code
// and settings), and the form for a new one: a name, a section, a word list among the kept
// `lists` (titles only) or the built-in words, and the name of its score folder. `message`
// (plain text) above them; `form` what the form is filled with.
std::string classesPage(const Teacher& teacher, const std::vector<SchoolClass>& classes,
                        const std::vector<ServedWordList>& lists, const std::string& message,
                        const ClassForm& form = {});

}  // namespace talmiro
