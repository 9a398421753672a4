/*
 * Plays the real affix drill on a headless platform with a scripted student who answers each word
 * right, then picks out two of the screens it waited on for each word. One pass over the word
 * table builds the replies and notes which reply numbers belong to which word. The platform keeps
 * one screen for each reply it types, in the same order, so a reply's number is also the number of
 * its screen.
 */
#include "program/word_preview.h"

#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/utf8.h"
#include "data/result_log.h"
#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/drill.h"
#include "lessons/lesson.h"
#include "platform/headless/headless_platform.h"
#include "platform/terminal/cell_look.h"

namespace talmiro {

namespace {

// Hands the drill its next reply each time it waits for one, and keeps the screen it waits on.
class PromptingPlatform : public HeadlessPlatform {
public:
    explicit PromptingPlatform(std::vector<std::string> replies) : replies_(std::move(replies)) {}

    // The screen is kept before the reply is typed, so it shows the question still unanswered. A
    // wait with a deadline is passed on without using up a reply, which keeps prompts_ and
    // replies_ in step.
    bool waitForInput(std::optional<Instant> deadline) override {
        // A reply is typed whole before the drill goes on, so an empty script is a new prompt.
        if (!deadline && scriptLeft() == 0 && next_ < replies_.size()) {
            prompts_.push_back(lastPresented());
            typeLine(replies_[next_++]);
        }
        return HeadlessPlatform::waitForInput(deadline);
    }

    const std::vector<Screen>& prompts() const { return prompts_; }

private:
    std::vector<std::string> replies_;
    std::size_t next_ = 0;
    std::vector<Screen> prompts_;
};

}  // namespace

std::vector<WordScreens> previewWords(const std::vector<std::string>& wordItems) {
    WordTable table;
    ClassDescriptions descriptions;
    const std::vector<std::string_view> items(wordItems.begin(), wordItems.end());
    loadWordTable(table, descriptions, items);

    // Every word answered right; which replies are the first question's and the go-on's.
    std::vector<std::string> replies;
    // If word 1 has an affix and word 2 has none, the replies are kind, class, G, kind, G, and the
    // pairs are (0, 2) and (3, 4).
    std::vector<std::pair<std::size_t, std::size_t>> promptsOfWord;
    for (int i = 1; i <= kWordCapacity && table[i].word != kSentinelWord; ++i) {
        const WordEntry& entry = table[i];
        const std::size_t first = replies.size();
        replies.push_back(std::to_string(entry.affixKind));
        if (entry.affixKind != AffixNeither) {
            replies.push_back(std::to_string(entry.wordClass));
        }
        promptsOfWord.emplace_back(first, replies.size());
        replies.emplace_back("G");
    }

    PromptingPlatform platform(replies);
    Console console(platform, ConsoleSettings{});
    console.openConsole();
    StudentRoster roster;
    roster.studentCount = 1;
    roster.students[1].loginName = kPreviewLoginName;
    ResultLog resultLog;
    runAffixDrill(Lesson{table, descriptions, roster, resultLog}, console);

    std::vector<WordScreens> screens;
    const std::vector<Screen>& prompts = platform.prompts();
    for (const auto& [word, hint] : promptsOfWord) {
        // The hint's number is above the word's, so this one test covers both. A drill that waited
        // fewer times gives a shorter result, which callers must allow for.
        if (hint >= prompts.size()) {
            break;
        }
        screens.push_back({prompts[word], prompts[hint]});
    }
    return screens;
}

std::string screenPicture(const Screen& screen) {
    const std::string edge = "+" + std::string(kTextColumns, '-') + "+\n";
    std::string picture = edge;
    for (int row = 1; row <= kTextRows; ++row) {
        picture += '|';
        for (int column = 1; column <= kTextColumns; ++column) {
            appendUtf8(picture, cellLook(screen, row, column).character);
        }
        picture += "|\n";
    }
    return picture + edge;
}

}  // namespace talmiro
