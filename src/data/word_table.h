// The lesson's words: the word table, the part-of-speech labels and descriptions, and the
// built-in list the table is loaded from.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace talmiro {

// Which kind of affix a word carries.
enum AffixKind : int { AffixNeither = 0, AffixPrefix = 1, AffixSuffix = 2 };

// Parts of speech, by class number.
enum WordClass : int {
    ClassVerb = 1,
    ClassNoun = 2,
    ClassAdjective = 3,
    ClassAdverb = 4,
    ClassPreposition = 5,
};

struct WordEntry {
    std::string word;
    std::string root;
    std::string affix;
    int affixKind = 0;
    int wordClass = 0;
    // A second accepted part of speech when it lies in 1..5; any other value means none.
    int altWordClass = 0;
    // "#" ends a line when the hint is printed.
    std::string hint;
};

// A word's two parts in reading order: affix then root for a prefix word, root then affix for a
// suffix word. Empty for a word without affix, whatever the table names as its parts.
struct WordParts {
    std::string_view first;
    std::string_view second;
};
inline WordParts partsInOrder(const WordEntry& entry) {
    switch (entry.affixKind) {
        case AffixPrefix:
            return {entry.affix, entry.root};
        case AffixSuffix:
            return {entry.root, entry.affix};
        default:
            return {};
    }
}

constexpr int kWordCapacity = 100;
constexpr std::string_view kSentinelWord = "EOF";

// Index 1..100; index 0 is not used.
struct WordTable {
    std::array<WordEntry, kWordCapacity + 1> entries{};
    WordEntry& operator[](int index) { return entries[index]; }
    const WordEntry& operator[](int index) const { return entries[index]; }
};

// Index 1..10; 1..5 are filled by loading, 6..10 stay empty.
using ClassDescriptions = std::array<std::string, 11>;

// The label printed after a correct part of speech; the empty text for any other number.
std::string_view classLabel(int wordClass);

// The built-in list: 48 records of seven items (word, root, affix, affixKind, wordClass,
// altWordClass, hint), then the single item "EOF".
std::span<const std::string_view> builtInWordData();

// Fills the descriptions and the word table from a list: the built-in one, or another (for
// tests: lists of 100 records and more).
void loadWordTable(WordTable& table, ClassDescriptions& descriptions,
                   std::span<const std::string_view> data = builtInWordData());

}  // namespace talmiro
