// The calls between the program and its page (page/page.js), linked into talmiro.js. The page
// object lives at Module.page; everything the browser does is done there.
mergeInto(LibraryManager.library, {
  // Shows 320x200 RGBA pixels that start at `pixels`; `text` is the same screen as 25 lines of
  // 40 characters, which the page gives to screen readers; `markRow` is the row where a line is
  // being typed (1-25), 0 when none.
  talmiro_page_draw: function (pixels, text, markRow) {
    Module['page'].draw(HEAPU8.subarray(pixels, pixels + 320 * 200 * 4), UTF8ToString(text),
                        markRow);
  },

  // Says `text` (English) aloud.
  talmiro_page_speak: function (text) {
    Module['page'].speak(UTF8ToString(text));
  },

  // Hands the browser its event loop back until a key comes or `ms` have passed (a negative
  // `ms`: until a key comes). Asyncify unwinds the program's stack meanwhile.
  talmiro_page_sleep: function (ms) {
    Asyncify.handleSleep(function (wakeUp) {
      Module['page'].sleep(ms, function () { wakeUp(0); });
    });
  },

  // Takes the oldest waiting key-down: writes its `key` and `code` (UTF-8) and returns its
  // modifier bits, or -1 when no key is waiting.
  talmiro_page_take_key: function (key, keySize, code, codeSize) {
    var event = Module['page'].takeKey();
    if (!event) return -1;
    stringToUTF8(event.key, key, keySize);
    stringToUTF8(event.code, code, codeSize);
    return event.modifiers;
  },

  talmiro_page_logged_in: function (login, section) {
    Module['page'].loggedIn(UTF8ToString(login), UTF8ToString(section));
  },

  talmiro_page_play_tone: function (hz, ms) {
    Module['page'].playTone(hz, ms);
  },

  // Milliseconds until every bell started so far has sounded.
  talmiro_page_tones_left_ms: function () {
    return Module['page'].tonesLeftMs();
  },

  // The local date and time, into seven ints: year, month, day, hour, minute, second,
  // hundredths.
  talmiro_page_local_time: function (parts) {
    var now = new Date();
    var values = [now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(),
                  now.getMinutes(), Math.min(now.getSeconds(), 59),
                  Math.floor(now.getMilliseconds() / 10)];
    for (var i = 0; i < 7; ++i) HEAP32[(parts >> 2) + i] = values[i];
  },

  // The zone's offset at that local time, not now: a lesson may span a change of summer time.
  talmiro_page_utc_offset_minutes: function (parts) {
    var at = function (i) { return HEAP32[(parts >> 2) + i]; };
    return -new Date(at(0), at(1) - 1, at(2), at(3), at(4), at(5)).getTimezoneOffset();
  },

  talmiro_page_set_title: function (title) {
    document.title = UTF8ToString(title);
  },

  // The score file, written whole: `name` is its name, `size` bytes start at `data`. `use`: 0
  // the lesson's save; 1 the page is being closed, when nothing slow may happen any more; 2 what
  // a save would write now, for the page to keep. `wordReached`: the last word the lesson has
  // shown, 0 before the first.
  talmiro_page_score_file: function (name, data, size, use, wordReached) {
    Module['page'].scoreFile(UTF8ToString(name), HEAPU8.slice(data, data + size),
                             ['save', 'leaving', 'snapshot'][use], wordReached);
  },

  talmiro_page_notice: function (line) {
    Module['page'].notice(UTF8ToString(line));
  },

  // An F10 taken during a line input waits for Return (`waits` 1), or has acted or gone (0).
  talmiro_page_hotkey_waits: function (waits) {
    Module['page'].hotkeyWaits(!!waits);
  },

  talmiro_page_option_error: function (line) {
    Module['page'].optionError(UTF8ToString(line));
  },

  talmiro_page_lesson_started: function () {
    Module['page'].lessonStarted();
  },

  talmiro_page_lesson_ended: function (status) {
    Module['page'].lessonEnded(status);
  },

  // The word list the page fetches for the lesson (word_list.js), waited for: its size, -1 for
  // the built-in list, -2 for a list refused before its check (its line kept for the take).
  talmiro_page_word_list: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      var fetching = window['talmiroWordList'] || Promise.resolve({ source: 'built-in' });
      fetching.then(function (list) {
        Module['wordList'] = list;
        wakeUp(list.source === 'file' ? list.bytes.length : list.source === 'refused' ? -2 : -1);
      }, function () {
        Module['wordList'] = { source: 'refused', line: 'talmiro: the word list could not be read' };
        wakeUp(-2);
      });
    });
  },

  talmiro_page_word_list_take: function (name, nameSize, bytes, size) {
    var list = Module['wordList'] || {};
    stringToUTF8(list.source === 'refused' ? list.line : list.name || '', name, nameSize);
    if (list.bytes && size > 0) HEAPU8.set(list.bytes.subarray(0, size), bytes);
  },

  talmiro_page_results: function (json) {
    var page = Module['page'];
    var results = JSON.parse(UTF8ToString(json));
    // Kept for the page's own uploads, which send the replies with the file; a learning
    // platform's adapter takes them as well.
    page['latestResults'] = results;
    if (page['lessonResults']) page['lessonResults'](results);
  },
});
