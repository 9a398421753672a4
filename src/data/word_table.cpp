#include "data/word_table.h"

#include <array>
#include <charconv>
#include <cstddef>

namespace talmiro {

namespace {

constexpr std::array<std::string_view, 6> kClassLabels{
    "", "VERB>", "NOUN>", "ADJECTIVE>", "ADVERB>", "PREPOSITION>",
};

constexpr std::array<std::string_view, 6> kClassDescriptions{
    "",
    "an action word. [What happened?]",
    "a name of a person, place or thing.",
    "describes a noun [Color, size...]",
    "describes a verb or adjective [How?]",
    "shows direction or position [Where?]",
};

// The number fields are decimal whole numbers; the built-in list holds nothing else there, so
// anything unreadable simply counts as 0.
int wholeNumber(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Hands out the items of a list strictly in order; past the end it gives empty items, so a list
// cut short mid-record leaves the remaining fields empty.
class ItemReader {
public:
    explicit ItemReader(std::span<const std::string_view> items) : items_(items) {}
    std::string_view next() { return position_ < items_.size() ? items_[position_++] : ""; }
    bool atEnd() const { return position_ >= items_.size(); }

private:
    std::span<const std::string_view> items_;
    std::size_t position_ = 0;
};

}  // namespace

std::string_view classLabel(int wordClass) {
    if (wordClass < 1 || wordClass >= static_cast<int>(kClassLabels.size())) {
        return "";
    }
    return kClassLabels[wordClass];
}

void loadWordTable(WordTable& table, ClassDescriptions& descriptions,
                   std::span<const std::string_view> data) {
    for (std::size_t c = 1; c < kClassDescriptions.size(); ++c) {
        descriptions[c] = kClassDescriptions[c];
    }
    ItemReader items(data);
    for (int i = 1; i <= kWordCapacity && !items.atEnd(); ++i) {
        WordEntry& entry = table[i];
        entry.word = items.next();
        if (entry.word == kSentinelWord) {
            return;  // the sentinel keeps its other fields empty
        }
        entry.root = items.next();
        entry.affix = items.next();
        entry.affixKind = wholeNumber(items.next());
        entry.wordClass = wholeNumber(items.next());
        entry.altWordClass = wholeNumber(items.next());
        entry.hint = items.next();
    }
}

}  // namespace talmiro
