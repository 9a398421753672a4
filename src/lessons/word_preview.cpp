#include "lessons/word_preview.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string_view>

#include "console/cell_look.h"
#include "console/console.h"
#include "console/utf8.h"
#include "data/result_log.h"
#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/drill.h"
#include "lessons/lesson.h"

namespace talmiro {

namespace {

// The drill has asked for more replies than the preview had for it.
struct RepliesSpent {};

// A display of the preview's own: a virtual clock, so that the drill's pauses take no time, and
// a keyboard that types the next reply whenever the drill waits for one, one key per wait as a
// student's keys come, keeping the screen it waits on.
class PromptingPlatform : public Platform {
public:
    explicit PromptingPlatform(std::vector<std::string> replies) : replies_(std::move(replies)) {}

    // The console's own screen, copied only where the drill waits for a reply.
    void present(const Screen& screen) override { presented_ = &screen; }

    bool waitForInput(std::optional<Instant> deadline) override {
        if (released_) {
            return true;
        }
        if (deadline) {
            // A pause: no key comes during one; it ends at its deadline.
            now_ = std::max(now_, *deadline);
            return false;
        }
        if (keys_.empty()) {
            if (next_ == replies_.size()) {
                throw RepliesSpent{};
            }
            prompts_.push_back(presented_ != nullptr ? *presented_ : Screen{});
            keys_.assign(replies_[next_].begin(), replies_[next_].end());
            keys_.push_back('\r');
            ++next_;
        }
        released_ = true;
        return true;
    }

    void takeInput(InputSink& sink) override {
        if (released_) {
            released_ = false;
            KeyPress key;
            key.charCode = static_cast<std::uint8_t>(keys_.front());
            keys_.pop_front();
            sink.keyPressed(key);
        }
    }

    void playTone(int, int) override {}
    void finishTones() override {}
    Instant now() override { return now_; }
    LocalTime localTime() override { return LocalTime{}; }
    void close() override {}

    const std::vector<Screen>& prompts() const { return prompts_; }

private:
    std::vector<std::string> replies_;
    std::size_t next_ = 0;
    std::deque<char> keys_;
    bool released_ = false;
    Instant now_ = Instant{} + std::chrono::hours(1);
    const Screen* presented_ = nullptr;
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
    try {
        runAffixDrill(Lesson{table, descriptions, roster, resultLog}, console);
    } catch (const RepliesSpent&) {
        // Every word's screens are taken by then; the drill's end is not part of the preview.
    }

    std::vector<WordScreens> screens;
    const std::vector<Screen>& prompts = platform.prompts();
    for (const auto& [word, hint] : promptsOfWord) {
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
