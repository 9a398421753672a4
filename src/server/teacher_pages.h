// The administrator's page of the school's teachers: who they are, and a form that adds one,
// whose code is shown once on the page that answers it.
#pragma once

#include <string>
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
