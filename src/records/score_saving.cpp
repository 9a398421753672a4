#include "frame/console.h"
#include "frame/phases.h"
#include "records/file_ops.h"

namespace talmiro {
Phase saveScores(RunState& state, Console&, FileOps&) {
    if (state.scoresSaved) return Phase::TeachersMenu;
    state.scoresSaved = 1;
    return Phase::SkiGame;
}
void writeScoreFile(RunState&, Console&, FileOps&) {}
void saveScoresOnExit(RunState&, Console&, FileOps&) {}
FileOps& systemFileOps() {
    struct None : FileOps {
        int create(const std::string&) override { return -1; }
        long write(int, const void*, std::size_t) override { return -1; }
        int sync(int) override { return -1; }
        int close(int) override { return -1; }
    };
    static None none;
    return none;
}
}  // namespace talmiro
