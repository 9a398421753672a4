/*
 * Turns what a user typed, as command-line arguments or as the query of a web address, into one
 * Options value, or into a message when something is wrong. parseOptions and parsePageOptions read
 * from left to right, stop at the first bad item, and send the pause unit and the credit line
 * through the same helpers, passing the option's name for the message. A filled error means the
 * options beside it are half set and not to be used, while a notice leaves them good. An option
 * given twice keeps its last value. consoleSettingsFor then picks out what the console needs, and
 * usageText holds the help page.
 */
#include "program/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "console/line_parse.h"
#include "console/pc_charset.h"
#include "console/screen.h"
#include "console/utf8.h"

namespace talmiro {

namespace {

// A text shorter than the prefix gives false as well. The prefixes passed in end in "=", so
// "--speech" without a value matches nothing and ends as an unknown option. The number that
// callers give to substr afterwards is the length of the prefix, 9 for "--speech=", and has to
// change with it.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The credit line as PC codes, or the reason it cannot be one row of the title screen.
// `shownName` is how the user wrote the option's name, for the error line.
bool creditLine(std::string_view text, std::string& line, std::string& error,
                const std::string& shownName) {
    // The line grows while the text is checked, so after a false return it may hold the first part
    // of the text. Both callers pass a local string and copy it into the options only on true. An
    // empty text passes and gives an empty line.
    line.clear();
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decodeUtf8(text.substr(i));
        if (step.status != Utf8Step::Status::Character) {
            error = "talmiro: " + shownName + " must be UTF-8 text, not '" + shownValue(text) + "'";
            return false;
        }
        // Stepping on before the checks means that the message about a control code has to go back
        // by step.length to quote the character.
        i += step.length;
        const char32_t c = step.character;
        // Control characters would act on the screen (a form feed clears it) instead of showing.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            error = "talmiro: " + shownName + " must not hold control characters: '" +
                    shownValue(text) + "'";
            return false;
        }
        const std::optional<std::uint8_t> code = unicodeToPc(c);
        if (!code) {
            error = "talmiro: " + shownName + " holds a character the screen cannot show: '" +
                    shownValue(text) + "'";
            return false;
        }
        // Printable here, but its PC code would ring the bell, clear the screen or move the
        // cursor on the title screen.
        if (isPrintControl(*code)) {
            error = "talmiro: " + shownName + " must not hold '" +
                    std::string(text.substr(i - step.length, step.length)) +
                    "': the screen takes its code (" + std::to_string(*code) +
                    ") as a control, not a character: '" + shownValue(text) + "'";
            return false;
        }
        // One character becomes one PC byte, so the count measures screen columns and not UTF-8
        // bytes: an accented letter of two bytes, if the screen has it, takes one place.
        line.push_back(static_cast<char>(*code));
        ++characters;
    }
    // Tested after the loop so that the message can give the full count. Exactly kMaxCreditLength
    // characters still fit.
    if (characters > static_cast<std::size_t>(kMaxCreditLength)) {
        error = "talmiro: " + shownName + " takes at most " + std::to_string(kMaxCreditLength) +
                " characters (one row of the screen), not " + std::to_string(characters);
        return false;
    }
    return true;
}

// The pause unit's check, shared by the command line and the page's address.
std::string applyPauseUnit(Options& o, const std::string& value, const std::string& shownName) {
    long long us = -1;
    // from_chars takes no leading blank or plus sign and stops at the first character that is not
    // part of the number, so `end` must have reached the end of the value: "500us" stops at the
    // "u" and is refused. A number too large for long long is reported in ec. A minus sign is
    // read, hence the test for values below zero.
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), us);
    // A pause unit above one second would make the shortest lesson pause last hours.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || us < 0 ||
        us > 1'000'000) {
        return "talmiro: " + shownName +
               " needs a whole number of microseconds from 0 to 1000000, not '" +
               shownValue(value) + "'";
    }
    // A refused value returns earlier and leaves the old pause unit in place. The empty string
    // returned here is what callers take as success.
    o.pause_unit_us = us;
    return {};
}

// Undoes a web form's encoding of one name or value: "+" is a blank, "%XX" a byte. False for a
// "%" that is not followed by two hexadecimal digits.
bool decodeQueryPart(std::string_view part, std::string& decoded) {
    decoded.clear();
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%') {
            // Two more characters must follow the percent sign: "%4" has size 2 and is refused at
            // i = 0, while "%41" has size 3 and goes on.
            if (i + 2 >= part.size()) {
                return false;
            }
            // A result of 16 or more counts as no hexadecimal digit. "%2B" gives 2 and 11, so 2 *
            // 16 + 11 = 43, the plus sign; this is how a real plus gets through, since a bare one
            // becomes a blank.
            const int high = digitValue(part[i + 1]);
            const int low = digitValue(part[i + 2]);
            if (high >= 16 || low >= 16) {
                return false;
            }
            decoded += static_cast<char>(high * 16 + low);
            // Passes the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            decoded += c;
        }
    }
    return true;
}

// parsePageOptions accepts these names and closePageOption measures mistyped ones against them. A
// new name also needs a place in kPageOptionList and a branch of its own in parsePageOptions;
// without the branch it would be reported as an option of the installed program only.
constexpr const char* kPageOptionNames[] = {"pause-unit", "credit", "capitals",
                                            "speech",     "class",  "words"};
constexpr const char* kPageOptionList =
    "(the options are pause-unit, credit, capitals, speech, class and words)";

// "on" or "off"; false when the value is neither.
bool onOrOff(std::string_view value, bool& on) {
    // The comparison is exact, so "On" is refused. On a false return `on` keeps the value the
    // caller gave it.
    if (value == "on" || value == "off") {
        on = value == "on";
        return true;
    }
    return false;
}

// The number of single-character edits that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // One row of the edit-distance table is enough. row[j] is the cost of turning the part of `a`
    // read so far into the first j characters of `b`; before anything of `a` is read, that is j
    // insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The step below needs row[j - 1] as it was for the previous character of `a`, which the
        // loop has overwritten by then. `diagonal` carries that old value along, and `above` saves
        // the next one before it is lost.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of dropping a character of `a`, inserting one of `b`, or pairing the
            // two, which costs 1 when they differ. "capitol" against "capitals" comes to 2: "o"
            // becomes "a", and an "s" is added.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The page's option that an unknown name most likely means ("pause_unit", "Capital"), or null
// when it is far from every one of them (a parameter of somebody else's).
const char* closePageOption(std::string_view name) {
    // Case, underscores and blanks are evened out first so that they cost no edits: "Pause_Unit"
    // folds to "pause-unit", at distance 0. The cast to unsigned char is required because tolower
    // is undefined for negative values other than EOF.
    std::string folded;
    for (const char c : name) {
        folded += c == '_' || c == ' '
                      ? '-'
                      : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* option : kPageOptionNames) {
        const std::string_view known = option;
        // Up to two edits count as a typing slip, so "credits" finds "credit" at distance 1. The
        // first name in table order that is near enough is taken, with no search for a nearer one.
        if (folded.size() >= 3 && editDistance(folded, known) <= 2) {
            return option;
        }
    }
    return nullptr;
}

}  // namespace

// Bytes from 0x80 up pass unchanged, so UTF-8 letters stay readable. A typed backslash is doubled,
// which keeps the output unambiguous: a single backslash before "n" stands for a real line break,
// two for a backslash that was typed.
std::string shownValue(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and would fall under the
        // test for values below 0x20, breaking up accented letters.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\\':
                shown += "\\\\";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    // Room for four characters, as in "\x1B", and the closing zero.
                    char escaped[5];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
                    shown += escaped;
                } else {
                    shown += c;
                }
        }
    }
    return shown;
}

// The first bad argument ends the parse with its message. --help and --version set a flag and let
// the loop go on, so "--help --bogus" still comes back with an error.
ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    for (const std::string& arg : arguments) {
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--windowed") {
            o.windowed = true;
        } else if (arg == "--capitals") {
            o.capitals = true;
        } else if (startsWith(arg, "--speech=")) {
            if (!onOrOff(std::string_view(arg).substr(9), o.speech)) {
                parsed.error = "talmiro: --speech must be 'on' or 'off', not '" +
                               shownValue(arg.substr(9)) + "'";
                return parsed;
            }
        } else if (startsWith(arg, "--monitor=")) {
            const std::string value = arg.substr(10);
            int monitor = 0;
            // Read as strictly as the pause unit. The number is checked for its form and for being
            // at least 1; whether such a monitor exists is not looked at here.
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), monitor);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
                monitor < 1) {
                parsed.error = "talmiro: --monitor needs a monitor number (1 is the first), not '" +
                               value + "'";
                return parsed;
            }
            o.monitor = monitor;
        } else if (startsWith(arg, "--pause-unit=")) {
            // The result goes straight into parsed.error, as an empty string means the value was
            // taken and the loop can continue.
            parsed.error = applyPauseUnit(o, arg.substr(13), "--pause-unit");
            if (!parsed.error.empty()) {
                return parsed;
            }
        } else if (startsWith(arg, "--scores=")) {
            o.scores = arg.substr(9);
            if (o.scores->empty()) {
                parsed.error = "talmiro: --scores needs a folder";
                return parsed;
            }
        } else if (startsWith(arg, "--words=")) {
            o.words = arg.substr(8);
            if (o.words->empty()) {
                parsed.error = "talmiro: --words needs a word-list file";
                return parsed;
            }
        } else if (startsWith(arg, "--credit=")) {
            std::string line;
            // creditLine writes its message into parsed.error itself, so there is nothing to add
            // before returning.
            if (!creditLine(std::string_view(arg).substr(9), line, parsed.error, "--credit")) {
                return parsed;
            }
            o.credit = line;
        } else if (startsWith(arg, "--display=")) {
            // Without this option the choice stays Automatic; no value of the option asks for
            // Automatic by name.
            std::string value = arg.substr(10);
            if (value == "window") {
                o.display = DisplayChoice::Window;
            } else if (value == "terminal") {
                o.display = DisplayChoice::Terminal;
            } else {
                parsed.error = "talmiro: --display must be 'window' or 'terminal', not '" +
                               shownValue(value) + "'";
                return parsed;
            }
        } else {
            parsed.error = "talmiro: unknown option '" + shownValue(arg) + "' (try --help)";
            return parsed;
        }
    }
    return parsed;
}

// The query is cut at "&" and "=" before anything is decoded, so an encoded "%26" or "%3D" stays
// inside its value. "?credit=ROOM+12&capitals" gives the credit "ROOM 12" and capitals on, and
// speech stays on because no class is named.
ParsedOptions parsePageOptions(std::string_view query) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    if (!query.empty() && query.front() == '?') {
        query.remove_prefix(1);
    }
    // Kept apart from o.speech until the end because the default depends on `class`, which may
    // stand later in the address. "class=7B" alone ends with speech off; "speech=on&class=7B" ends
    // with it on, in either order.
    std::optional<bool> speech;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Without the test for npos, amp + 1 would wrap to 0 and the last pair would be read again
        // without end.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) {
            continue;  // "?a=1&&b=2" and a trailing "&" are how addresses are often written
        }
        // The first "=" divides the pair, so a value may hold more of them. With no "=" the whole
        // pair is the name and the value stays empty, which is how a bare "capitals" works.
        const std::size_t eq = pair.find('=');
        std::string name;
        std::string value;
        if (!decodeQueryPart(pair.substr(0, eq), name)) {
            parsed.error =
                "talmiro: the page's address has a broken option '" + shownValue(pair) + "'";
            return parsed;
        }
        const bool known = std::find(std::begin(kPageOptionNames), std::end(kPageOptionNames),
                                     name) != std::end(kPageOptionNames);
        // Listed by name so that they reach the last branch and its clear message, and are not
        // passed over like a stranger's parameter.
        const bool programOnly = name == "display" || name == "windowed" || name == "monitor" ||
                                 name == "scores" || name == "help" || name == "version";
        if (!known && !programOnly) {
            // Link shorteners and the platforms a link is shared on add parameters of their
            // own (utm_source=...); the lesson runs all the same. A name close to one of the
            // page's is most likely that option mistyped, which the page says.
            if (parsed.notice.empty()) {
                if (const char* meant = closePageOption(name)) {
                    parsed.notice = "talmiro: the page's address has '" + shownValue(name) +
                                    "', which it does not know: is it " + meant + "? " +
                                    kPageOptionList;
                }
            }
            continue;
        }
        // Decoded only once the name is recognized, so a stray "%" in the value of a foreign
        // parameter does not stop the lesson. A broken name does stop it, as nobody can tell whose
        // it is.
        if (eq != std::string_view::npos && !decodeQueryPart(pair.substr(eq + 1), value)) {
            parsed.error =
                "talmiro: the page's address has a broken option '" + shownValue(pair) + "'";
            return parsed;
        }
        // The branches only set parsed.error; the one check after the chain returns it.
        if (name == "pause-unit") {
            parsed.error = applyPauseUnit(o, value, "pause-unit");
        } else if (name == "credit") {
            std::string line;
            if (creditLine(value, line, parsed.error, "credit")) {
                o.credit = line;
            }
        } else if (name == "capitals") {
            // A switch on the command line; an address may also say it with 1, or 0 for off.
            if (value.empty() || value == "1") {
                o.capitals = true;
            } else if (value == "0") {
                o.capitals = false;
            } else {
                parsed.error = "talmiro: capitals is on by itself or with 1, off with 0, not '" +
                               shownValue(value) + "'";
            }
        } else if (name == "speech") {
            bool on = true;
            if (!onOrOff(value, on)) {
                parsed.error = "talmiro: speech is on or off, not '" + shownValue(value) + "'";
            }
            speech = on;
        } else if (name == "class") {
            // The class server's own parameter: where the page sends the score file. Blanks
            // alone are no code (a link copied with a stray space, "?class=%20").
            if (value.find_first_not_of(" \t") == std::string::npos) {
                parsed.error = "talmiro: class needs the class's code, as the teacher gave it";
            }
            // Kept as decoded, with any blanks around the code left in.
            o.classCode = value;
        } else if (name == "words") {
            // The page fetches the file itself (the program has no network of its own) and
            // hands its bytes over; here only its address is kept.
            if (value.find_first_not_of(" \t") == std::string::npos) {
                parsed.error = "talmiro: words needs the address of a word-list file";
            }
            // The same field holds a file's path when parseOptions fills it and an address here,
            // so code that reads it has to know which parser ran.
            o.words = value;
        } else {
            parsed.error = "talmiro: '" + name + "' is an option of the installed program only";
        }
        if (!parsed.error.empty()) {
            return parsed;
        }
    }
    // A class's students share a room: a word said aloud there is the teacher's choice, which
    // the class server's address carries.
    o.speech = speech.value_or(!o.classCode);
    return parsed;
}

// Just these three values are carried over; the other settings keep the defaults of
// ConsoleSettings.
ConsoleSettings consoleSettingsFor(const Options& options) {
    ConsoleSettings settings;
    settings.pause_unit = std::chrono::microseconds(options.pause_unit_us);
    settings.capitals = options.capitals;
    settings.speech = options.speech;
    return settings;
}

// The default pause is joined in from kDefaultPauseUnit and so follows the constant. Other
// figures, such as the 40 characters of --credit, are plain text and have to be changed by hand
// together with the constants and checks they describe.
std::string usageText() {
    return "Usage: talmiro [OPTION]...\n"
           "       talmiro report [FOLDER | --scores=FOLDER] [--out=DIR]\n"
           "       talmiro serve [OPTION]...\n"
           "       talmiro words check|export|show ...\n"
           "       talmiro package --scorm=1.2|2004 [OPTION]... --out=FILE.zip\n"
           "A classroom drill in English word building: roots, prefixes and suffixes.\n"
           "\n"
           "  --display=window|terminal  show the program in a window or in this terminal\n"
           "                             (default: a window when a graphical display is\n"
           "                             available, else the terminal)\n"
           "  --windowed                 a resizable window instead of the whole screen\n"
           "                             (Alt+Enter switches at any time)\n"
           "  --monitor=N                the window on monitor N, counted as the desktop\n"
           "                             numbers them (default 1, the first)\n"
           "  --capitals                 every letter typed arrives as a capital, as with\n"
           "                             Caps Lock on (the lesson takes only capitals)\n"
           "  --speech=on|off            whether F2 says the word (on the hint screen, the\n"
           "                             hint) aloud in the window (default on)\n"
           "  --pause-unit=MICROSECONDS  length of one pause count (default " +
           std::to_string(kDefaultPauseUnit.count()) +
           "; 0 makes\n"
           "                             every pause instant)\n"
           "  --credit=TEXT              the credit line of the title screen: one row, at\n"
           "                             most 40 characters, no control characters\n"
           "  --scores=FOLDER            where score files go (default: the current folder);\n"
           "                             checked before the lesson starts\n"
           "  --words=FILE               teach the words of a word-list file instead of the\n"
           "                             built-in ones (checked first, as talmiro words\n"
           "                             check does)\n"
           "  --help                     show this help and exit\n"
           "  --version                  show the version and exit\n"
           "\n"
           "Each student's score file is saved whole or not at all; a file it replaces is\n"
           "kept as a numbered backup beside it (NAME.KVL.~1~, ~2~, ...; the highest is the\n"
           "newest).\n"
           "\n"
           "Keys: F10 hands the program to the teacher, once per student: the scores are\n"
           "saved and the teacher's menu follows, to start the program afresh for the next\n"
           "student, save the scores, let the student ski again, or end. While a reply is\n"
           "being typed, F10 acts when Enter is pressed. F2 says the word aloud, and on the\n"
           "hint screen the hint (in the window; the terminal does not speak); it changes\n"
           "nothing else. Alt+Enter switches the window between full screen and a window;\n"
           "Ctrl+C ends the program, scores saved first.\n"
           "\n"
           "talmiro report gathers the score files of a folder into one page of the class's\n"
           "results and two spreadsheet files (see talmiro report --help).\n"
           "talmiro serve serves the lesson to the browsers of a class and collects their\n"
           "score files (see talmiro serve --help).\n"
           "talmiro words checks, exports and previews teachers' own word lists (see talmiro\n"
           "words --help).\n"
           "talmiro package makes the browser lesson a package for a school's learning\n"
           "platform, which keeps the students' scores in its gradebook (see talmiro\n"
           "package --help).\n"
           "\n"
           "TALMIRO_ACCELERATED=1 in the environment draws the window through the graphics\n"
           "card.\n";
}

}  // namespace talmiro
