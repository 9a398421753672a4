// The lesson inside a learning platform: the page talks to the platform's runtime, SCORM 1.2
// (`API`) or 2004 (`API_1484_11`), found in the windows around the page as the standard has
// it. The platform's name for the student fills the login (and the section a package states); the lesson's first save sends the
// score, its status and each word as an interaction, once however the page ends; the session
// is finished when the lesson ends or the page is closed. A call the runtime answers with an
// error is shown in one line, and the score file is offered as a download instead.
//
// A package's launch address says which version it is for (?scorm=1.2 or ?scorm=2004): then a
// missing runtime is said as well. Without it, the page is the plain lesson, which talks to a
// runtime only when it finds one.
'use strict';

(function () {
  // The standard's bound on the windows walked up from the page.
  const kMostParents = 7;
  const page = window.talmiroPage;
  const packaged = new URLSearchParams(location.search).get('scorm');

  // --- Finding the runtime.
  function findIn(start, name) {
    let win = start;
    try {
      for (let tries = 0; !win[name]; ++tries) {
        if (!win.parent || win.parent === win || tries >= kMostParents) return null;
        win = win.parent;
      }
      return win[name];
    } catch (e) {
      return null;  // a window of another site, which the page may not look into
    }
  }
  function findRuntime(name) {
    let api = findIn(window, name);
    if (!api && window.opener) api = findIn(window.opener, name);
    return api;
  }

  // The two versions' names for the same calls and values.
  const kVersions = {
    '1.2': {
      api: 'API',
      initialize: 'LMSInitialize',
      commit: 'LMSCommit',
      finish: 'LMSFinish',
      getValue: 'LMSGetValue',
      setValue: 'LMSSetValue',
      lastError: 'LMSGetLastError',
      errorText: 'LMSGetErrorString',
      name: 'cmi.core.student_name',
    },
    2004: {
      api: 'API_1484_11',
      initialize: 'Initialize',
      commit: 'Commit',
      finish: 'Terminate',
      getValue: 'GetValue',
      setValue: 'SetValue',
      lastError: 'GetLastError',
      errorText: 'GetErrorString',
      name: 'cmi.learner_name',
    },
  };

  let version = null;
  let api = null;
  for (const v of packaged === '1.2' || packaged === '2004' ? [packaged] : ['2004', '1.2']) {
    api = findRuntime(kVersions[v].api);
    if (api) {
      version = v;
      break;
    }
  }
  const names = version ? kVersions[version] : null;

  // --- The one line that says what went wrong, at the top of the page.
  let problem = null;  // the first one, which stays
  function showProblem(line) {
    if (problem) return;
    problem = line;
    const shown = document.createElement('p');
    shown.id = 'lms-problem';
    shown.setAttribute('role', 'alert');
    shown.textContent = line;
    Object.assign(shown.style, {
      position: 'absolute', left: '50%', top: '8px', transform: 'translateX(-50%)', zIndex: 2,
      margin: 0, padding: '0.4em 1em', background: '#aa0000', borderRadius: '4px',
      whiteSpace: 'nowrap',
    });
    document.body.appendChild(shown);
  }

  // Every call's error code is looked at: a call that says "true" may still have failed.
  class RuntimeError extends Error {}
  function call(method, ...args) {
    let result;
    let code = '0';
    try {
      result = api[names[method]](...args);
      code = String(api[names.lastError]());
    } catch (e) {
      throw new RuntimeError(`${names[method]} failed (${e.message})`);
    }
    const failed = method === 'getValue' ? code !== '0' : String(result) !== 'true' || code !== '0';
    if (failed) {
      let text = '';
      try {
        text = String(api[names.errorText](code) || '');
      } catch (e) {
        text = '';
      }
      const what = args.length ? `${names[method]}("${args[0]}")` : names[method];
      throw new RuntimeError(`${what}: error ${code}${text ? ' (' + text + ')' : ''}`);
    }
    return result;
  }

  const kOfferLine = 'the score file is saved as a download instead.';
  function runtimeProblem(error) {
    if (!(error instanceof RuntimeError)) throw error;
    showProblem(`The learning platform refused ${error.message}: ${kOfferLine}`);
  }

  // --- The session.
  let state = 'none';  // 'open', 'finished', 'failed'
  // A session the runtime opened is finished, even after it refused a value.
  let opened = false;
  let learnerName = '';
  const startMs = Date.now();
  if (api) {
    try {
      call('initialize', '');
      opened = true;
      state = 'open';
      learnerName = String(call('getValue', names.name) || '');
    } catch (error) {
      state = 'failed';
      runtimeProblem(error);
    }
  } else if (packaged) {
    showProblem(`No learning platform was found around the lesson: ${kOfferLine}`);
  }

  function finish() {
    if (!opened) return;
    opened = false;
    try {
      call('finish', '');
      state = 'finished';
    } catch (error) {
      state = 'failed';
      runtimeProblem(error);
    }
  }

  // --- The platform's name in the login. Platforms give it as "Last, First"; the login takes
  // what is typed, and cuts and converts it by its own rules, as it does the student's keys.
  function loginName(name) {
    const comma = name.indexOf(',');
    const ordered = comma < 0 ? name : name.slice(comma + 1).trim() + ' ' + name.slice(0, comma).trim();
    // In capitals, as the lesson's students type.
    return ordered.replace(/\s+/g, ' ').trim().toUpperCase();
  }
  if (state === 'open' && loginName(learnerName)) {
    page.typeAtPrompt('login', loginName(learnerName));
  }
  // The section a package states for all its students (the login takes only its six).
  const section = packaged ? new URLSearchParams(location.search).get('section') : null;
  if (section && /^OP[A-F]$/.test(section)) page.typeAtPrompt('section', section);

  // --- The results.
  let results = null;
  page.lessonResults = (latest) => { results = latest; };
  // When each word was first shown, by number: the page hears of the word reached at every
  // wait for a key, which gives each word's time until the next one came.
  const shownAtMs = {};
  function noteWord(wordReached) {
    if (wordReached > 0 && !(wordReached in shownAtMs)) shownAtMs[wordReached] = Date.now();
  }

  function hundredths(ms) { return Math.max(0, Math.round(ms / 10)); }
  // 1.2: HHHH:MM:SS.SS.
  function timespan12(ms) {
    const cs = hundredths(ms);
    const s = Math.floor(cs / 100);
    const pad = (n, width) => String(n).padStart(width, '0');
    return `${pad(Math.min(9999, Math.floor(s / 3600)), 4)}:${pad(Math.floor(s / 60) % 60, 2)}:${
        pad(s % 60, 2)}.${pad(cs % 100, 2)}`;
  }
  // 2004: an ISO 8601 duration.
  function duration2004(ms) {
    const cs = hundredths(ms);
    const s = Math.floor(cs / 100);
    return `PT${Math.floor(s / 3600)}H${Math.floor(s / 60) % 60}M${s % 60}.${
        String(cs % 100).padStart(2, '0')}S`;
  }

  // The word's own letters where the identifier allows them, after its number, which alone
  // keeps two words apart.
  function interactionId(word) {
    return `word-${word.number}-${word.word.toLowerCase().replace(/[^a-z0-9]/g, '_')}`;
  }
  // What the student answered first to each question: the kind of affix, then for a word
  // with an affix its part of speech (the drill asks until the answer is right, and a wrong
  // one first makes the word's result wrong). The answers of a choice must differ: 1.2 has
  // single characters (the kind's digit, the part of speech's letter), 2004 names. A reply
  // that is no answer at all (the drill asked again) is "x", or "other-kind"/"other-class".
  const kKinds = ['neither', 'prefix', 'suffix'];
  const kClasses = ['', 'verb', 'noun', 'adjective', 'adverb', 'preposition'];
  const kClassLetters = ['', 'v', 'n', 'a', 'd', 'p'];
  function choice(kind, wordClass) {
    const kindValid = /^[0-2]$/.test(kind);
    const classValid = /^[1-5]$/.test(wordClass);
    if (version === '1.2') {
      const parts = [kindValid ? kind : 'x'];
      if (wordClass !== null) parts.push(classValid ? kClassLetters[wordClass] : 'x');
      return parts.join(',');
    }
    const parts = [kindValid ? kKinds[kind] : 'other-kind'];
    if (wordClass !== null) parts.push(classValid ? kClasses[wordClass] : 'other-class');
    return parts.join('[,]');
  }
  function rightAnswer(word) {
    return choice(String(word.affixKind), word.affixKind !== 0 ? String(word.wordClass) : null);
  }
  function firstAnswer(word) {
    if (!word.affixReplies || word.affixReplies.length === 0) return rightAnswer(word);
    const firstClass = word.classReplies && word.classReplies.length ? word.classReplies[0].trim()
                                                                     : null;
    return choice(word.affixReplies[0].trim(), firstClass);
  }

  function percentage(score, maximum) {
    if (maximum <= 0) return 0;
    return Math.min(100, Math.max(0, Math.round((100 * score) / maximum)));
  }

  function masteryScore() {
    const value = call('getValue', version === '1.2' ? 'cmi.student_data.mastery_score'
                                                      : 'cmi.scaled_passing_score');
    return value === '' || value === undefined || value === null ? null : Number(value);
  }

  // `finished`: the lesson came to its end; otherwise it was ended part way through (F10, or
  // the page closed), and the score is for what was done.
  function sendScore(finished) {
    const now = Date.now();
    const percent = percentage(results.score, results.maximum);
    const mastery = masteryScore();
    const set = (element, value) => call('setValue', element, String(value));
    // A word whose hint the student has not reached is unanswered: it is no interaction.
    const onScreen = (number) => page.screenText().includes(`WORD NUMBER ${number} `);
    const answered = (word, i) => (word.finished !== undefined ? word.finished
                                   : i < results.words.length - 1 || !onScreen(word.number));
    const words = results.words.filter((word, i) => finished || answered(word, i));
    const latencyMs = (i) => {
      if (words[i].goOnMs >= 0) return words[i].goOnMs;
      const from = shownAtMs[words[i].number];
      const next = i + 1 < words.length ? shownAtMs[words[i + 1].number] : now;
      return from !== undefined && next !== undefined ? next - from : 0;
    };
    if (version === '1.2') {
      set('cmi.core.score.min', 0);
      set('cmi.core.score.max', 100);
      set('cmi.core.score.raw', percent);
      set('cmi.core.lesson_status', !finished ? 'incomplete'
                                    : mastery === null ? 'completed'
                                      : percent >= mastery ? 'passed' : 'failed');
      set('cmi.core.session_time', timespan12(now - startMs));
      words.forEach((word, i) => {
        const at = `cmi.interactions.${i}.`;
        set(at + 'id', interactionId(word));
        set(at + 'type', 'choice');
        set(at + 'student_response', firstAnswer(word));
        set(at + 'correct_responses.0.pattern', rightAnswer(word));
        set(at + 'result', word.affixWrong || word.classWrong ? 'wrong' : 'correct');
        set(at + 'latency', timespan12(latencyMs(i)));
      });
    } else {
      set('cmi.score.min', 0);
      set('cmi.score.max', 100);
      set('cmi.score.raw', percent);
      set('cmi.score.scaled', percent / 100);
      set('cmi.completion_status', finished ? 'completed' : 'incomplete');
      set('cmi.success_status', mastery === null || !finished ? 'unknown'
                                : percent / 100 >= mastery ? 'passed' : 'failed');
      set('cmi.session_time', duration2004(now - startMs));
      words.forEach((word, i) => {
        const at = `cmi.interactions.${i}.`;
        set(at + 'id', interactionId(word));
        set(at + 'type', 'choice');
        set(at + 'description', word.word);
        set(at + 'correct_responses.0.pattern', rightAnswer(word));
        set(at + 'learner_response', firstAnswer(word));
        set(at + 'result', word.affixWrong || word.classWrong ? 'incorrect' : 'correct');
        set(at + 'latency', duration2004(latencyMs(i)));
      });
    }
    call('commit', '');
  }

  let sent = false;
  // The page's score file, handed here first (`helpers`: the page's own offerDownload and
  // forget). True when it is dealt with here; false leaves it to the page as without a
  // platform.
  function scoreFile(name, bytes, use, wordReached, helpers) {
    noteWord(wordReached);
    if (use === 'snapshot' || !version || sent) return false;
    if (use === 'save' && state !== 'open') {
      helpers.offerDownload(name, bytes, 'The learning platform did not take the score. ');
      helpers.forget();
      return true;
    }
    if (state !== 'open' || !results) return false;
    sent = true;
    try {
      // As the lesson's record has it: a save after F10 is of a lesson left unfinished, and a
      // page closed once the lesson had come to its end is of a finished one.
      sendScore(results.ending ? results.ending === 'finished' : use === 'save');
    } catch (error) {
      state = 'failed';
      runtimeProblem(error);
      if (use === 'leaving') return false;  // kept by the page, offered when it opens again
      helpers.offerDownload(name, bytes, 'The learning platform did not take the score. ');
      helpers.forget();
      return true;
    }
    helpers.forget();
    if (use === 'save') page.notice('The score has been sent to the learning platform.');
    return true;
  }

  // After the page's own closing, which has sent what the lesson owed.
  window.addEventListener('pagehide', finish);
  const lessonEnded = page.lessonEnded.bind(page);
  page.lessonEnded = (status) => {
    lessonEnded(status);
    finish();
  };

  window.talmiroLms = {
    scoreFile,
    // For tests.
    version: () => version,
    problem: () => problem,
  };
})();
