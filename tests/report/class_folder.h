// One class's folder after a lesson: a dozen score files written by the program itself, a
// student's retakes kept as backups of earlier saves, a backup left by another student whose
// login shares its first five letters, a renamed file, a file saved before login, and damaged
// and foreign files. Written into the current folder.
#pragma once

#include <filesystem>
#include <string>

#include "records/saved_lesson.h"

namespace talmiro::testing {

inline void keepAsBackup(const std::string& name, int number) {
    std::filesystem::rename(name, name + ".~" + std::to_string(number) + "~");
}

inline void writeClassFolder() {
    const LocalTime monday{2026, 12, 21, 9, 30, 0, 0};
    const LocalTime tuesday{2026, 12, 22, 10, 15, 42, 0};

    saveLesson(SavedLesson("ANNA", "OPA").savedAt(monday));
    saveLesson(SavedLesson("BEN", "OPA").missed(3, 1, 0).savedAt(monday));
    saveLesson(SavedLesson("Zo\x89", "OPA").missed(2, 2, 1).missed(3, 1, 0).savedAt(monday));
    // F10 during word 10.
    saveLesson(SavedLesson("carl", "OPB").upTo(10).missed(3, 0, 1).savedAt(monday));
    saveLesson(SavedLesson("DANA", "OPB").missed(3, 1, 1).missed(14, 1, 0).savedAt(monday));
    saveLesson(SavedLesson("<b>x", "OPB").missed(7, 1, 0).savedAt(monday));
    saveLesson(SavedLesson("\"><script>", "OPC").missed(3, 1, 0).savedAt(monday));
    saveLesson(SavedLesson("=1+2", "OPC").missed(20, 0, 2).savedAt(monday));
    saveLesson(SavedLesson("EVA", "OPC")
                   .upTo(12)
                   .missed(3, 4, 0)
                   .missed(5, 3, 2)
                   .scored(-3)
                   .savedAt(monday));

    // MARIA's first try, then MARIANNE saves under the same name, then MARIA's retake.
    saveLesson(SavedLesson("MARIA", "OPD")
                   .missed(3, 2, 0)
                   .missed(9, 3, 1)
                   .missed(30, 2, 2)
                   .savedAt(monday));
    keepAsBackup("!DMARIA.KVL", 1);
    saveLesson(SavedLesson("MARIANNE", "OPD").missed(3, 1, 0).savedAt({2026, 12, 21, 11, 0, 0, 0}));
    keepAsBackup("!DMARIA.KVL", 2);
    saveLesson(SavedLesson("MARIA", "OPD").missed(9, 1, 0).savedAt(tuesday));

    // TOM's file copied over BOB's.
    saveLesson(SavedLesson("TOM", "OPE").missed(3, 1, 0).savedAt(monday));
    std::filesystem::rename("!ETOM.KVL", "!EBOB.KVL");

    // F10 before anyone logged in.
    {
        SavedLesson nobody("", "");
        nobody.noStudent = true;
        nobody.reached = 0;
        saveLesson(nobody.savedAt(monday));
    }

    // Damaged: converted to LF line ends, and cut short by a full disk.
    const std::string lf = savedBytes(SavedLesson("LIAM", "OPF").savedAt(monday));
    std::string converted;
    for (char c : lf) {
        if (c != '\r') {
            converted += c;
        }
    }
    writeFile("!FLIAM.KVL", converted);
    writeFile("!FNOOR.KVL", savedBytes(SavedLesson("NOOR", "OPF").savedAt(monday)).substr(0, 300));
    // Another program's file with the same extension, and files that are not score files.
    writeFile("LEVELS.KVL", "[levels]\r\neasy=1\r\n");
    writeFile("notes.txt", "Bring the projector.\n");
}

}  // namespace talmiro::testing
