// The lesson's built-in words, in teaching order. Each record is seven items: word, root, affix,
// affix kind (0 neither, 1 prefix, 2 suffix), word class, second word class (above 5: none) and
// the hint, whose "#" ends a line. In root and affix, letters in square brackets are shared,
// doubled, dropped or changed where the two parts join; a root wholly in brackets appears in the
// word only in a changed or foreign form.
#include <array>
#include <string_view>

#include "data/word_table.h"

namespace talmiro {

namespace {

// Laid out by hand, one record to a block: the fields on one line, the hint below.
// clang-format off
constexpr std::array<std::string_view, 48 * 7 + 1> kWordData{
    "SAYING", "SAY", "ING", "2", "1", "2",
        "ING is a suffix added to a verb: it#"
        "makes the -ing form, `say' > `saying'.#"
        "The -ing form can also be a noun:#"
        "`an old saying'. Also: `reading'.",
    "QUIZZES", "QUIZ", "[Z]ES", "2", "2", "1",
        "S and ES are plural suffixes. #"
        "They are also verb endings#"
        "for he,she and it in simple present.#"
        "For example: one quiz <> two quizzes.#"
        " The teacher quizzes them weekly.",
    "UNHAPPY", "HAPPY", "UN", "1", "3", "22",
        "UN is a prefix meaning not.#"
        "We add it to an adjective, and the#"
        "new word means the opposite.#"
        "For example: `unkind', `unable'.",
    "REWRITE", "WRITE", "RE", "1", "1", "22",
        "RE is a prefix meaning again. #"
        "We add it to a verb stem. #"
        "For example: rewrite, redo.",
    "LEGGINGS", "LEG", "[G]INGS", "2", "2", "22",
        "ING makes a noun from `leg', and S#"
        "makes it plural.#"
        "A final consonant after one short vowel#"
        "is often doubled before a vowel:#"
        "`leg' > `leggings', `run' > `running'.",
    "REPEAT", "x", "x", "0", "1", "2",
        "A part is a root when you know it from#"
        "other words: `write' in `rewrite'.#"
        "But the PEAT of REPEAT means nothing#"
        "you know from other words, so REPEAT#"
        "is one root: neither.",
    "CLEANER", "CLEAN", "ER", "2", "2", "3",
        "ER on a verb makes a noun: a person#"
        "or thing that does it. `clean' >#"
        "`cleaner', `bake' > `baker'. On an#"
        "adjective ER compares: `cleaner'#"
        "means more clean.",
    "CAREFUL", "CARE", "FUL", "2", "3", "231",
        "FUL means full of. It makes an#"
        "adjective from a noun: `help' >#"
        "`helpful'. FUL has only one L.#"
        "A final E is kept before a consonant:#"
        "`care' > `careful', `use' > `useful'.",
    "TURKISH", "TURK", "ISH", "2", "3", "2",
        "ISH makes an adjective from a noun.#"
        "With the name of a people it means of#"
        "that people or place: `Turkish',#"
        "`Polish'. `Turkish' is a language, too.",
    "USUALLY", "USUAL", "LY", "2", "4", "523",
        "LY makes an adverb from an adjective:#"
        "it tells how or how often.#"
        "`usual' > `usually', `slow' > `slowly'.#"
        "The L of `usual' stays, so: LL.",
    "RUSSIAN", "RUSSIA", "[A]N", "2", "3", "2",
        "AN makes an adjective from a place:#"
        "of that place. `Russia' ends in A, so#"
        "only N is added. Also: `America' >#"
        "`American'. `Russian' is a noun, too.",
    "ACTOR", "ACT", "OR", "2", "2", "313",
        "OR makes a noun from a verb: the#"
        "person who does the action.#"
        "`act' > `actor', `visit' > `visitor'.#"
        "OR does the same job as ER.",
    "CLASSICAL", "CLASSIC", "AL", "2", "3", "547",
        "`classic' is already an adjective; AL#"
        "makes a second one. `classical' is for#"
        "serious, traditional music.#"
        "`classic' means very good and well#"
        "known: `a classic film'.",
    "INVENTION", "INVENT", "[T]ION", "2", "2", "41",
        "TION makes a noun from a verb: the act#"
        "or its result. `invent' ends in T, so#"
        "only ION is added: `invention'.#"
        "Also: `act' > `action'.",
    "DANGEROUS", "DANGER", "OUS", "2", "3", "536",
        "OUS makes an adjective from a noun:#"
        "full of or having. `danger' >#"
        "`dangerous', `poison' > `poisonous'.",
    "PERCENT", "CENT", "PER", "1", "2", "222",
        "PER is a prefix meaning for each.#"
        "CENT is a root meaning hundred, as in#"
        "`century' (100 years).#"
        "`Percent' means for each hundred:#"
        "50 percent is one half.",
    "MOVIES", "MOV[E]", "IES", "2", "2", "414",
        "MOVIE is `move' + IE, a short friendly#"
        "ending: a movie is a moving picture.#"
        "A final E is dropped before a vowel:#"
        "`move' > `movie'. S makes the plural.",
    "REMEMBER", "[MEMORY]", "RE", "1", "1", "56",
        "RE means again: when you remember#"
        "something, it comes to your mind again.#"
        "The root is not `member' but the root#"
        "of `memory', a word you know: so RE is#"
        "a prefix here.",
    "KIDNAP", "x", "x", "0", "1", "2",
        "KIDNAP is two roots, so it is neither:#"
        "`kid' + `nap' (an old verb: to grab).#"
        "A final consonant after one short vowel#"
        "is often doubled before a vowel:#"
        "`kidnapper'.",
    "ARTIST", "ART", "IST", "2", "2", "76",
        "IST makes a noun for a person who#"
        "does, makes or plays something: `art' >#"
        "`artist', `tour' > `tourist',#"
        "`guitar' > `guitarist'.",
    "ERASER", "ERASE", "[E]R", "2", "2", "65",
        "ER makes a noun for a thing that does#"
        "the action: an eraser erases, a#"
        "printer prints.#"
        "A final E is dropped before a vowel:#"
        "`erase' > `eraser'.",
    "HOUSEWIFE", "x", "x", "0", "2", "34",
        "Each of the two words in this#"
        "COMPOUND NOUN is a different word,#"
        "so this is neither pre- nor suffix.",
    "JAPANESE", "JAPAN", "ESE", "2", "3", "2",
        "ESE makes an adjective from the name#"
        "of a country: of that country.#"
        "`Japan' > `Japanese', `Vietnam' >#"
        "`Vietnamese'. `Japanese' is a noun,#"
        "too: the language, the people.",
    "CASSETTE", "[CASE]", "ETTE", "2", "2", "42",
        "ETTE is a suffix meaning small.#"
        "A cassette is a small case or box:#"
        "the root `case' is changed to CASS.#"
        "Also: `kitchenette', a small kitchen.",
    "OFFICER", "OFFICE", "[E]R", "2", "2", "46",
        "ER makes a noun for a person. Here#"
        "`office' means a job with power (in the#"
        "army or police), not a room.#"
        "A final E is dropped before a vowel:#"
        "`office' > `officer'.",
    "DISLIKE", "LIKE", "DIS", "1", "1", "2",
        "DIS is a prefix meaning not, or the#"
        "opposite of. `like' > `dislike',#"
        "`agree' > `disagree',#"
        "`appear' > `disappear'.",
    "TWELFTH", "TWELVE", "TH", "2", "3", "2",
        "TH makes ordinal numbers, which tell#"
        "the place in order: `four' > `fourth',#"
        "`seven' > `seventh'. In `twelfth'#"
        "the VE of `twelve' changes to F.",
    "NATIONAL", "NATION", "AL", "2", "3", "52",
        "AL makes an adjective from a noun:#"
        "of or about it. `nation' > `national',#"
        "`person' > `personal'.#"
        "A final E is dropped before a vowel:#"
        "`nature' > `natural'.",
    "FAMOUS", "FAM[E]", "OUS", "2", "3", "66",
        "OUS makes an adjective from a noun:#"
        "having or full of.#"
        "A final E is dropped before a vowel:#"
        "`fame' > `famous', `nerve' > `nervous'.",
    "MIDNIGHT", "NIGHT", "MID", "1", "2", "42",
        "MID is a prefix meaning middle:#"
        "`midnight' is the middle of the night,#"
        "12 at night. Also: `midday',#"
        "`midsummer', `midway'.",
    "CALCULATOR", "CALCULATE", "[O]R", "2", "2", "46",
        "OR makes a noun for a person or thing#"
        "that does the action.#"
        "A final E is dropped before a vowel:#"
        "`calculate' > `calculator',#"
        "`translate' > `translator'.",
    "ALOUD", "LOUD", "A", "1", "4", "114",
        "A is an old prefix meaning on or in.#"
        "With the adjective `loud' it makes the#"
        "adverb `aloud': in a voice others can#"
        "hear. Also: `ahead', `asleep'.",
    "PRONUNCIATION", "PRONOUNCE", "[I]ATION", "2", "2", "44",
        "ATION makes a noun from a verb, but#"
        "here the root changes its spelling:#"
        "`pronounce' > `pronunciation'.#"
        "OU becomes U, and CE becomes CI.",
    "OUTER", "OUT", "ER", "2", "3", "6",
        "ER here means more: `outer' means#"
        "farther out, `inner' farther in,#"
        "`upper' higher up. These ER words are#"
        "adjectives used before a noun:#"
        "`outer space', `the upper floor'.",
    "QUESTIONNAIRE", "QUESTION", "AIRE", "2", "2", "41",
        "AIRE is a suffix from French: a#"
        "questionnaire is a list of questions#"
        "to answer. The N of `question' is#"
        "doubled before AIRE: `questionnaire'.",
    "GRANDFATHER", "FATHER", "GRAND", "0", "2", "33",
        "GRANDFATHER is two words made into one:#"
        "a COMPOUND NOUN, like `housewife'.#"
        "This lesson counts a compound as#"
        "neither pre- nor suffix. Also:#"
        "`grandson', `grandmother'.",
    "FARMER", "FARM", "ER", "2", "2", "454",
        "ER makes a noun for a person who does#"
        "a job: a farmer works on a farm.#"
        "Also: `teach' > `teacher',#"
        "`drive' > `driver'.",
    "TRACTOR", "[tractus -Latin]", "OR", "2", "2", "44",
        "TRACTOR comes from the Latin `tractus'#"
        "(pulled): a tractor pulls things.#"
        "OR marks the thing that does it.#"
        "Also from `tractus': `attract'.",
    "MEETING", "MEET", "ING", "2", "2", "1",
        "ING makes a noun from a verb. It can#"
        "name an event (`meet' > `meeting') or#"
        "a thing (`build' > `building').#"
        "`Meeting' is also the -ing form of#"
        "the verb.",
    "HELPER", "HELP", "ER", "2", "2", "34",
        "ER makes a noun for a person who does#"
        "the action: a helper helps.#"
        "Also: `play' > `player',#"
        "`sing' > `singer'.",
    "CONVERSATION", "CONVERSE", "ATION", "2", "2", "43",
        "ATION makes a noun from a verb: the#"
        "act of it: `inform' > `information'.#"
        "A final E is dropped before a vowel:#"
        "`converse' (to talk) > `conversation'.",
    "MANAGER", "MANAGE", "ER", "2", "2", "31",
        "ER makes a noun for a person who does#"
        "the action: a manager manages.#"
        "A final E is dropped before a vowel:#"
        "`manage' > `manager', `write' >#"
        "`writer'.",
    "RULER", "RULE", "[E]R", "2", "2", "55",
        "ER makes a noun: a ruler rules a#"
        "land, and a ruler helps you draw#"
        "(rule) straight lines.#"
        "A final E is dropped before a vowel:#"
        "`rule' > `ruler'.",
    "EXPRESSION", "EXPRESS", "[T]ION", "2", "2", "66",
        "TION makes a noun from a verb: the act#"
        "or its result. After SS the T of TION#"
        "is dropped, so only ION is added:#"
        "`express' > `expression', `discuss' >#"
        "`discussion'.",
    "POSTER", "POST", "[E]R", "2", "2", "77",
        "ER makes a noun for a thing: a poster#"
        "is a big notice or picture that is#"
        "posted (put up). `post' + ER: both#"
        "letters are added. Also: `heater'.",
    "PRESENTATION", "PRESENT", "ATION", "2", "2", "88",
        "ATION makes a noun from a verb: the#"
        "act or its result. `present' >#"
        "`presentation'.#"
        "A final E is dropped before a vowel:#"
        "`invite' > `invitation'.",
    "SINCERELY", "SINCERE", "LY", "2", "4", "765",
        "LY makes an adverb from an adjective.#"
        "A final E is kept before a consonant:#"
        "`sincere' > `sincerely', `nice' >#"
        "`nicely'. A letter may end#"
        "`Yours sincerely'.",
    "DOCTOR", "[doctus - Latin]", "OR", "2", "2", "96",
        "DOCTOR comes from the Latin `doctus'#"
        "(taught), from `docere' (to teach):#"
        "a doctor was a teacher. OR marks#"
        "the person, as in `actor'.#"
        "Also from `docere': `document'.",
    "EOF",
};
// clang-format on

}  // namespace

// Gives a view of the whole table, closing "EOF" included: 48 records of 7 items and 1 more make
// 337. The table is static, so the view stays valid. Counting from 0, record r starts at item 7 *
// r: item 7 is "QUIZZES" and item 336 is "EOF". A new record needs all seven items and a higher
// 48. Too many items do not compile, but too few leave empty ones after "EOF", and a comma left
// out between two items joins them silently and shifts all that follow by one.
std::span<const std::string_view> builtInWordData() {
    return kWordData;
}

}  // namespace talmiro
