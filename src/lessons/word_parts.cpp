/*
 * Tests the affix kind before printing anything, so a false return leaves the cursor where it was
 * and the caller can leave out what would follow the parts.
 */
#include "lessons/word_parts.h"

#include "console/console.h"
#include "data/word_table.h"

namespace talmiro {

bool printWordParts(Console& console, const WordEntry& entry, std::string_view joiner) {
    if (entry.affixKind != AffixPrefix && entry.affixKind != AffixSuffix) {
        return false;
    }
    const WordParts parts = partsInOrder(entry);
    console.printText(parts.first);
    console.printText(joiner);
    console.printText(parts.second);
    return true;
}

}  // namespace talmiro
