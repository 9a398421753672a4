#include "data/word_table.h"

#include "frame/run_state.h"

namespace talmiro {
std::string_view classLabel(int) { return ""; }
std::span<const std::string_view> builtInWordData() { return {}; }
void loadWordTable(RunState& state) { loadWordTable(state, builtInWordData()); }
void loadWordTable(RunState&, std::span<const std::string_view>) {}
}  // namespace talmiro
