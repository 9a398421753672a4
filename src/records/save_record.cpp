#include "records/save_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>

#include "console/utf8.h"

namespace talmiro {

namespace {

constexpr std::string_view kDigestLead = "sha256:";

// The 64 hex digits of a well-formed digest, or nothing: only these ever become file names.
std::optional<std::string_view> digestHex(std::string_view digest) {
    if (digest.size() != kDigestLead.size() + 64 ||
        digest.substr(0, kDigestLead.size()) != kDigestLead) {
        return std::nullopt;
    }
    const std::string_view hex = digest.substr(kDigestLead.size());
    for (const char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    return hex;
}

// A value fills the rest of its line, so a line end inside it would start a line of its own.
std::string oneLine(std::string_view value) {
    std::string line(value);
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

// "," parts the replies and ";" the fields. An empty reply is written as one blank (and a reply
// of one blank, which means the same to the drill, is read as empty), so that a word answered
// once with nothing typed reads back apart from a word not answered at all.
std::string replyList(const ReplyList& replies) {
    std::string text;
    bool first = true;
    for (const std::string_view reply : replies) {
        if (!first) {
            text += ',';
        }
        first = false;
        if (reply.empty()) {
            text += ' ';
            continue;
        }
        for (char c : reply) {
            if (c == ',' || c == ';' || c == '\n' || c == '\r') {
                c = ' ';
            }
            text += c;
        }
    }
    return text;
}

ReplyList readReplyList(std::string_view text) {
    ReplyList replies;
    if (text.empty()) {
        return replies;
    }
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view reply = text.substr(0, comma);
        replies.push_back(reply == " " ? std::string_view() : reply);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    return replies;
}

std::string_view yesNo(bool value) {
    return value ? "yes" : "no";
}

std::optional<bool> readYesNo(std::string_view text) {
    if (text == "yes") {
        return true;
    }
    if (text == "no") {
        return false;
    }
    return std::nullopt;
}

template <typename Number>
std::optional<Number> readWholeNumber(std::string_view text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

bool isUtf8(std::string_view text) {
    while (!text.empty()) {
        // A record is nearly all ASCII, each byte below 0x80 a character of its own: eight
        // such bytes are passed over at once.
        if (text.size() >= 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, text.data(), 8);
            if ((eight & 0x8080808080808080ULL) == 0) {
                text.remove_prefix(8);
                continue;
            }
        }
        if (static_cast<unsigned char>(text.front()) < 0x80) {
            text.remove_prefix(1);
            continue;
        }
        const Utf8Step step = decodeUtf8(text);
        if (step.status != Utf8Step::Status::Character) {
            return false;
        }
        text.remove_prefix(step.length);
    }
    return true;
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// "key: value", the value taken exactly as it stands after the one blank.
std::optional<KeyValue> splitKeyValue(std::string_view text) {
    const std::size_t colon = text.find(": ");
    if (colon != std::string_view::npos) {
        return KeyValue{text.substr(0, colon), text.substr(colon + 2)};
    }
    if (!text.empty() && text.back() == ':') {
        return KeyValue{text.substr(0, text.size() - 1), {}};
    }
    return std::nullopt;
}

// The keys a line or a record has given, to refuse one given twice. A handful each, so a
// search of a short list without allocating beats a tree; a record of a later version with
// many more keys still works, only slower.
class SeenKeys {
public:
    // False when `key` was given before.
    bool insert(std::string_view key) {
        if (contains(key)) {
            return false;
        }
        if (count_ < first_.size()) {
            first_[count_++] = key;
        } else {
            more_.push_back(key);
        }
        return true;
    }
    bool contains(std::string_view key) const {
        for (std::size_t i = 0; i < count_; ++i) {
            if (first_[i] == key) {
                return true;
            }
        }
        for (const std::string_view other : more_) {
            if (other == key) {
                return true;
            }
        }
        return false;
    }

private:
    std::array<std::string_view, 16> first_{};
    std::size_t count_ = 0;
    std::vector<std::string_view> more_;
};

// One "word: ..." line's fields, parted by "; ". Returns the problem, empty when none.
std::string readWordLine(std::string_view text, WordDetail& word) {
    // The fields this version knows, each marked in a bit when given; any other key is kept
    // aside only to tell when it is given twice.
    static constexpr std::array<std::string_view, 5> kFields = {"word", "affix", "class",
                                                                "finished", "go on ms"};
    unsigned given = 0;
    SeenKeys others;
    bool first = true;
    for (;;) {
        const std::size_t semicolon = text.find(';');
        std::string_view field = text.substr(0, semicolon);
        if (!first) {
            if (field.empty() || field.front() != ' ') {
                return "a word's fields are parted by \"; \"";
            }
            field.remove_prefix(1);
        }
        const std::optional<KeyValue> part = splitKeyValue(field);
        if (!part) {
            return "a word's field \"" + std::string(field) + "\" has no \": \"";
        }
        if (first && part->key != "word") {
            return "a word line starts with its number";
        }
        first = false;
        std::size_t known = 0;
        while (known < kFields.size() && kFields[known] != part->key) {
            ++known;
        }
        const unsigned bit = 1u << known;
        if (known < kFields.size() ? (given & bit) != 0 : !others.insert(part->key)) {
            return "a word line gives \"" + std::string(part->key) + "\" twice";
        }
        given |= known < kFields.size() ? bit : 0;
        switch (known) {
            case 0: {
                const std::optional<int> index = readWholeNumber<int>(part->value);
                if (!index || *index < 1) {
                    return "a word's number \"" + std::string(part->value) + "\" is not 1 or more";
                }
                word.index = *index;
                break;
            }
            case 1:
                word.affixReplies = readReplyList(part->value);
                break;
            case 2:
                word.classReplies = readReplyList(part->value);
                break;
            case 3: {
                const std::optional<bool> finished = readYesNo(part->value);
                if (!finished) {
                    return "a word's \"finished\" is neither yes nor no";
                }
                word.finished = *finished;
                break;
            }
            case 4: {
                const std::optional<long long> ms = readWholeNumber<long long>(part->value);
                if (!ms || *ms < -1) {
                    return "a word's \"go on ms\" is not a time in milliseconds";
                }
                word.goOnMs = *ms;
                break;
            }
            default:
                break;  // a field of a later version is passed over, as a line is
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        text.remove_prefix(semicolon + 1);
    }
    for (std::size_t required = 1; required < kFields.size(); ++required) {
        if ((given & (1u << required)) == 0) {
            return "word " + std::to_string(word.index) + " has no \"" +
                   std::string(kFields[required]) + "\"";
        }
    }
    return {};
}

// A word line as this version writes it ("word: 3; affix: 2,1; class: 4; finished: yes;
// go on ms: 5120"), read in one pass over its characters without the general reader's
// searches: a year's records hold hundreds of thousands of them. False, with `word` left
// empty, for a line of any other form and for any value out of the ordinary (a number of many
// digits, say), which the general reader then reads or refuses with its reason.
class WrittenWordLine {
public:
    explicit WrittenWordLine(std::string_view line)
        : at_(line.data()), end_(line.data() + line.size()) {}

    bool read(WordDetail& word) {
        long long index = 0;
        if (!lead("word: ") || !number(index, false) || index < 1 || !lead("; affix: ") ||
            !replies(word.affixReplies) || !lead("; class: ") || !replies(word.classReplies) ||
            !lead("; finished: ")) {
            return false;
        }
        if (lead("yes")) {
            word.finished = true;
        } else if (!lead("no")) {
            return false;
        }
        long long ms = 0;
        if (!lead("; go on ms: ") || !number(ms, true) || ms < -1 || at_ != end_) {
            return false;
        }
        word.index = static_cast<int>(index);
        word.goOnMs = ms;
        return true;
    }

private:
    // A literal's length known where it is compared, so that the comparison is a few
    // instructions rather than a call.
    template <std::size_t N>
    bool lead(const char (&text)[N]) {
        constexpr std::size_t length = N - 1;
        if (static_cast<std::size_t>(end_ - at_) < length || std::memcmp(at_, text, length) != 0) {
            return false;
        }
        at_ += length;
        return true;
    }
    // Up to nine digits, so that no value can overflow; a larger one goes to the general reader.
    bool number(long long& value, bool mayBeNegative) {
        const bool negative = mayBeNegative && at_ != end_ && *at_ == '-';
        at_ += negative ? 1 : 0;
        const char* const first = at_;
        value = 0;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9' && at_ - first < 9) {
            value = value * 10 + (*at_++ - '0');
        }
        if (at_ == first || (at_ != end_ && *at_ >= '0' && *at_ <= '9')) {
            return false;
        }
        value = negative ? -value : value;
        return true;
    }
    // Replies parted by ",", to the next ";"; one blank is an empty reply.
    bool replies(ReplyList& list) {
        const char* reply = at_;
        for (; at_ != end_; ++at_) {
            if (*at_ == ',' || *at_ == ';') {
                if (at_ == reply && *at_ == ';' && list.empty()) {
                    return true;  // no reply at all
                }
                add(list, reply);
                if (*at_ == ';') {
                    return true;
                }
                reply = at_ + 1;
            }
        }
        return false;
    }
    void add(ReplyList& list, const char* reply) const {
        const std::string_view text(reply, static_cast<std::size_t>(at_ - reply));
        list.push_back(text == " " ? std::string_view() : text);
    }

    const char* at_;
    const char* end_;
};

// Read into `word`, a word as it is made (empty); left so on false.
bool readWrittenWordLine(std::string_view line, WordDetail& word) {
    if (!WrittenWordLine(line).read(word)) {
        word = WordDetail{};
        return false;
    }
    return true;
}

Unexpected<std::string> refused(std::string problem, int line) {
    return Unexpected{line > 0 ? "line " + std::to_string(line) + ": " + problem : problem};
}

}  // namespace

std::optional<LessonEnding> endingFromText(std::string_view text) {
    for (const LessonEnding ending :
         {LessonEnding::Finished, LessonEnding::Hotkey, LessonEnding::WindowClosed,
          LessonEnding::PageClosed, LessonEnding::Signal, LessonEnding::Unknown}) {
        if (endingText(ending) == text) {
            return ending;
        }
    }
    return std::nullopt;
}

std::string_view endingText(LessonEnding ending) {
    switch (ending) {
        case LessonEnding::Finished:
            return "finished";
        case LessonEnding::Hotkey:
            return "hotkey";
        case LessonEnding::WindowClosed:
            return "window closed";
        case LessonEnding::PageClosed:
            return "page closed";
        case LessonEnding::Signal:
            return "signal";
        case LessonEnding::Unknown:
            break;
    }
    return "unknown";
}

std::string saveRecordPath(std::string_view scoreFileDigest) {
    const std::optional<std::string_view> hex = digestHex(scoreFileDigest);
    return hex ? "saves/" + std::string(*hex) + ".rec" : std::string();
}

std::string listCopyPath(std::string_view listDigest) {
    const std::optional<std::string_view> hex = digestHex(listDigest);
    return hex ? "lists/" + std::string(*hex) + ".csv" : std::string();
}

std::string saveRecordText(const SaveRecord& record) {
    std::string text(kSaveRecordFirstLine);
    text += '\n';
    const auto line = [&text](std::string_view key, std::string_view value) {
        text += key;
        text += ": ";
        text += oneLine(value);
        text += '\n';
    };
    line("score file", record.scoreFileName);
    line("score file digest", record.scoreFileDigest);
    line("list digest", record.list.digest);
    line("list title", record.list.title);
    line("list built in", yesNo(record.list.builtIn));
    line("display", record.display);
    line("started", record.startedAt);
    line("ended", record.endedAt);
    line("ending", endingText(record.ending));
    if (!record.arrivedAt.empty()) {
        line("arrived", record.arrivedAt);
    }
    if (!record.sender.empty()) {
        line("sender", record.sender);
    }
    for (const WordDetail& word : record.words) {
        text += "word: " + std::to_string(word.index);
        text += "; affix: " + replyList(word.affixReplies);
        text += "; class: " + replyList(word.classReplies);
        text += "; finished: ";
        text += yesNo(word.finished);
        text += "; go on ms: " + std::to_string(word.goOnMs);
        text += '\n';
    }
    return text;
}

Result<SaveRecord> readSaveRecord(std::string_view text) {
    if (!isUtf8(text)) {
        return refused("the record is not UTF-8 text", 0);
    }
    SaveRecord record;
    // A word a line: room for them all at once, not by doubling, and not for the lines of
    // other keys (none of which starts with a "w"), a kilobyte a record of a year's thousands.
    std::size_t wordLines = 0;
    const char* const textEnd = text.data() + text.size();
    for (const char* at = text.data();
         at != textEnd && (at = static_cast<const char*>(std::memchr(
                               at, '\n', static_cast<std::size_t>(textEnd - at)))) != nullptr;) {
        ++at;
        wordLines += at != textEnd && *at == 'w';
    }
    record.words.reserve(wordLines);
    SeenKeys seen;
    // Words come in the order reached, each above the last; the tree of the numbers seen is
    // made only for a record that gives them in another order.
    int highestWord = 0;
    std::set<int> wordsSeen;
    // False when word `index` was given before, in the first `earlier` words read.
    const auto noteWord = [&](int index, std::size_t earlier) {
        if (index > highestWord && wordsSeen.empty()) {
            highestWord = index;
            return true;
        }
        if (wordsSeen.empty()) {
            for (std::size_t i = 0; i < earlier; ++i) {
                wordsSeen.insert(record.words[i].index);
            }
        }
        return wordsSeen.insert(index).second;
    };
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (lineNumber == 1) {
            if (line == kSaveRecordFirstLine) {
                continue;
            }
            if (line.substr(0, kSaveRecordFirstLine.size() - 1) ==
                kSaveRecordFirstLine.substr(0, kSaveRecordFirstLine.size() - 1)) {
                return refused("a save record of a later version (\"" + std::string(line) + "\")",
                               1);
            }
            return refused("not a save record: the first line is not \"" +
                               std::string(kSaveRecordFirstLine) + "\"",
                           1);
        }
        if (line.empty()) {
            continue;
        }
        if (line.starts_with("word: ")) {
            // Read in its place, not read aside and moved there.
            WordDetail& word = record.words.emplace_back();
            if (readWrittenWordLine(line, word)) {
                if (!noteWord(word.index, record.words.size() - 1)) {
                    return refused("word " + std::to_string(word.index) + " is given twice",
                                   lineNumber);
                }
                continue;
            }
            record.words.pop_back();
        }
        const std::optional<KeyValue> part = splitKeyValue(line);
        if (!part || part->key.empty()) {
            return refused("\"" + std::string(line) + "\" is not \"key: value\"", lineNumber);
        }
        const std::string_view key = part->key;
        const std::string_view value = part->value;
        if (key == "word") {
            WordDetail word;
            std::string problem = readWordLine(line, word);
            if (!problem.empty()) {
                return refused(std::move(problem), lineNumber);
            }
            if (!noteWord(word.index, record.words.size())) {
                return refused("word " + std::to_string(word.index) + " is given twice",
                               lineNumber);
            }
            record.words.push_back(std::move(word));
            continue;
        }
        static constexpr std::array<std::string_view, 11> known = {
            "score file",    "score file digest", "list digest", "list title",
            "list built in", "display",           "started",     "ended",
            "ending",        "arrived",           "sender"};
        bool isKnown = false;
        for (const std::string_view name : known) {
            isKnown = isKnown || name == key;
        }
        if (!isKnown) {
            continue;  // a line of a later version
        }
        if (!seen.insert(key)) {
            return refused("\"" + std::string(key) + "\" is given twice", lineNumber);
        }
        if (key == "score file") {
            if (value.empty() || value.find_first_of("/\\") != std::string_view::npos ||
                value == "." || value == "..") {
                return refused(
                    "the score file's name \"" + std::string(value) + "\" is not a file name",
                    lineNumber);
            }
            record.scoreFileName = value;
        } else if (key == "score file digest" || key == "list digest") {
            if (!digestHex(value)) {
                return refused("\"" + std::string(key) + "\" is not \"sha256:\" and 64 hex digits",
                               lineNumber);
            }
            (key == "list digest" ? record.list.digest : record.scoreFileDigest) = value;
        } else if (key == "list title") {
            record.list.title = value;
        } else if (key == "list built in") {
            const std::optional<bool> builtIn = readYesNo(value);
            if (!builtIn) {
                return refused("\"list built in\" is neither yes nor no", lineNumber);
            }
            record.list.builtIn = *builtIn;
        } else if (key == "display") {
            record.display = value;
        } else if (key == "started") {
            record.startedAt = value;
        } else if (key == "ended") {
            record.endedAt = value;
        } else if (key == "ending") {
            // An ending a later version names is read as one not known.
            record.ending = endingFromText(value).value_or(LessonEnding::Unknown);
        } else if (key == "arrived") {
            record.arrivedAt = value;
        } else if (key == "sender") {
            record.sender = value;
        }
    }
    if (lineNumber == 0) {
        return refused("the record is empty", 0);
    }
    for (const std::string_view required :
         {"score file", "score file digest", "list digest", "list built in"}) {
        if (!seen.contains(required)) {
            return refused("the record has no \"" + std::string(required) + "\" line", 0);
        }
    }
    return record;
}

std::string saveDetailsText(const SaveRecord& record) {
    const std::string whole = saveRecordText(record);
    const std::size_t words = whole.find("\nword: ");
    return words == std::string::npos ? std::string() : whole.substr(words + 1);
}

std::string readSaveDetails(std::string_view text, std::vector<WordDetail>& words) {
    if (!isUtf8(text)) {
        return "the details are not UTF-8 text";
    }
    std::vector<WordDetail> read;
    std::set<int> seen;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        const std::optional<KeyValue> part = splitKeyValue(line);
        if (!part || part->key.empty()) {
            return "line " + std::to_string(lineNumber) + ": \"" + std::string(line) +
                   "\" is not \"key: value\"";
        }
        if (part->key != "word") {
            continue;  // a line of a later version
        }
        WordDetail word;
        if (!readWrittenWordLine(line, word)) {
            std::string problem = readWordLine(line, word);
            if (!problem.empty()) {
                return "line " + std::to_string(lineNumber) + ": " + problem;
            }
        }
        if (!seen.insert(word.index).second) {
            return "line " + std::to_string(lineNumber) + ": word " + std::to_string(word.index) +
                   " is given twice";
        }
        read.push_back(std::move(word));
    }
    words = std::move(read);
    return {};
}

}  // namespace talmiro
