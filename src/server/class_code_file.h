// The class code kept in a file, so that a class link (on the board, in a bookmark, in a page
// a student has open) stays valid when the server is started again; and beside it the
// single-class teacher's code, so that the code printed at one start still signs in after the
// next, and on every server of the class.
#pragma once

#include <string>

namespace talmiro {

// A class code goes into the students' address: 8 to 64 letters, digits, '-' or '_'.
bool isWellFormedClassCode(const std::string& code);

// A new code, as the server makes them.
std::string newClassCode();

struct KeptClassCode {
    std::string code;
    std::string problem;  // one line when the code could not be read or kept; code then empty
    bool made = false;    // the file was made by this call
    // The file is there but this user may not take it (another user's, as a server on another
    // machine sees a file of the shared folder): it is left as it is.
    bool othersFile = false;
    bool missing = false;  // there is no such file (and none was made)
};

// Reads the code from `path`, or, when the file does not exist, makes a code and keeps it there
// (created only if absent, readable by its owner only). A file that is not a plain file, that
// others may read or change, or that holds no well-formed code is refused: a code anyone on the
// machine can read admits anyone.
KeptClassCode keepClassCode(const std::string& path);

// Keeps `code` in `path` in place of whatever is there (a link is replaced, not followed).
// Empty when it did, otherwise one line saying why not.
std::string renewClassCode(const std::string& path, const std::string& code);

// The same two for the teacher's code, under the same rules.
std::string newTeacherCode();
KeptClassCode keepTeacherCode(const std::string& path);
// Only reads it: a missing file is `missing`, not made.
KeptClassCode readTeacherCode(const std::string& path);
std::string renewTeacherCode(const std::string& path, const std::string& code);

}  // namespace talmiro
