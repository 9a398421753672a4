// What loading the word table fills, owned by the test.
#pragma once

#include "data/word_table.h"

namespace talmiro::testing {

struct LoadedWords {
    WordTable wordTable;
    ClassDescriptions classDescriptions;
};

}  // namespace talmiro::testing
