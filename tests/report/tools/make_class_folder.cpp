// Writes the test class's folder (class_folder.h) into the folder given, for the checks that
// run the program itself over it; with --many-missed, one student of the built-in words who
// missed many of them instead, every reply kept, for the check of the printed student's page;
// with --unit-four, the class of four words whose saves keep every reply (detail_folder.h),
// for comparing the files of two builds of the report.
#include <filesystem>
#include <iostream>
#include <string>

#include "data/word_list_file.h"
#include "data/word_points.h"
#include "report/class_folder.h"
#include "report/detail_folder.h"

namespace {

using namespace talmiro;
using namespace talmiro::testing;

// Every word reached and finished; 20 of the 48 missed, every fourth of them at both
// questions, with a reply or two of each kind of wrong answer.
void writeManyMissed() {
    const WordTable table = builtInWordTable();
    ScriptedLesson lesson{"PATRICIA", "OPB", {}};
    int missed = 0;
    for (int i = 1; table[i].word != kSentinelWord; ++i) {
        const WordEntry& entry = table[i];
        const std::string affix = std::to_string(entry.affixKind);
        const std::string wrongAffix = std::to_string((entry.affixKind + 1) % 3);
        const std::string cls = std::to_string(entry.wordClass);
        const std::string wrongClass = std::to_string(entry.wordClass % 5 + 1 == entry.altWordClass
                                                          ? (entry.wordClass + 1) % 5 + 1
                                                          : entry.wordClass % 5 + 1);
        ScriptedWord word;
        const bool miss = i % 2 == 0 && missed < 20;
        word.affix = miss ? std::vector<std::string>{wrongAffix, affix} : std::vector{affix};
        if (entry.affixKind != AffixNeither) {
            const bool missClass = miss && missed % 4 == 0;
            word.cls =
                missClass ? std::vector<std::string>{wrongClass, "9", cls} : std::vector{cls};
        }
        missed += miss;
        lesson.words.push_back(word);
    }
    const ListIdentity builtIn{sha256Digest(writeWordList(table, "")),
                               std::string(kBuiltInListTitle), true};
    saveScripted(lesson, table, builtIn);
}

// The class of four words as its checks make it, the unfinished attempt of the student who
// took it twice kept as a backup.
void writeUnitFour() {
    const WordTable table = unitFour();
    const ListIdentity unit = keepListCopy(table, "Unit 4: people and jobs");
    for (const ScriptedLesson& lesson : unitFourClass()) {
        const std::string name = saveScripted(lesson, table, unit);
        if (lesson.login == "EVA" && lesson.ending != LessonEnding::Finished) {
            keepAsBackup(name, 1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string option = argc == 3 ? argv[2] : "";
    const bool manyMissed = option == "--many-missed";
    const bool four = option == "--unit-four";
    if (argc != 2 && !manyMissed && !four) {
        std::cerr << "usage: make_class_folder FOLDER [--many-missed | --unit-four]\n";
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    std::filesystem::current_path(argv[1]);
    if (manyMissed) {
        writeManyMissed();
    } else if (four) {
        writeUnitFour();
    } else {
        talmiro::testing::writeClassFolder();
    }
    return 0;
}
