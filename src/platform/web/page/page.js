// The page around the lesson: the canvas and its place on the screen (the screen as text for
// screen readers is screen_reader.js's, the spoken word speech.js's), the keyboard, the bell,
// the program's waits, the score file (to the class server, or as a download) and the end of
// the lesson. The program (talmiro.js) reaches all of it through Module.page.
'use strict';

(function () {
  const kPlaneWidth = 320;
  const kPlaneHeight = 200;
  // Timers fire in whole milliseconds, and nested ones no sooner than this; a shorter sleep
  // (the program asks for one to let keys in during its short waits) ends with the next turn
  // of the event loop, through a message, which is not held back.
  const kTimerGrainMs = 4;
  const kToneGapMs = 60;
  // The files that are not known to be saved: kept whenever the page leaves, and while an
  // upload waits for the server's answer.
  const kUnsavedKey = 'talmiro.unsaved-score-file';
  // A class server that takes the file and never answers (a frozen disk, a lost connection)
  // must not leave the student without the file: after this long it is offered instead.
  const kUploadDeadlineMs = 10000;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const picture = context.createImageData(kPlaneWidth, kPlaneHeight);
  const query = new URLSearchParams(location.search);
  const classCode = query.get('class');
  // This page's lesson among the files kept in the browser's storage, which others share.
  const pageId = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);

  function show(id, on) { document.getElementById(id).hidden = !on; }

  // --- The picture: 4:3 as on the monitors it was drawn for, as large as the page allows,
  // centred, in whole device pixels and without smoothing.
  function placeCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.floor(window.innerWidth * ratio);
    const h = Math.floor(window.innerHeight * ratio);
    let width, height;
    if (w * 3 <= h * 4) {
      width = w;
      height = Math.floor((w * 3 + 2) / 4);
    } else {
      height = h;
      width = Math.floor((h * 4 + 1) / 3);
    }
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    canvas.style.left = Math.floor((w - width) / 2) / ratio + 'px';
    canvas.style.top = Math.floor((h - height) / 2) / ratio + 'px';
  }
  window.addEventListener('resize', placeCanvas);
  document.addEventListener('fullscreenchange', placeCanvas);
  placeCanvas();

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }
  // The page's help on its own keys, as the buttons' tooltip too.
  const keysHelp = document.getElementById('keys-help').textContent;
  for (const id of ['full-screen', 'notice-button']) document.getElementById(id).title = keysHelp;
  document.getElementById('full-screen').addEventListener('click', (event) => {
    toggleFullScreen();
    event.currentTarget.blur();  // Enter and Space belong to the lesson, not to the button
  });

  // --- Notices at the foot of the page.
  // The lesson takes Tab and Enter, so the notice's button has a key of its own: Ctrl+S, which
  // is what saving is in a browser. The button says so.
  let noticeTimer = 0;
  function notice(text, buttonText, onButton, { stays = false } = {}) {
    document.getElementById('notice-text').textContent = text;
    const button = document.getElementById('notice-button');
    button.hidden = !buttonText;
    button.textContent = buttonText ? buttonText + ' (Ctrl+S)' : '';
    button.onclick = onButton ? () => { onButton(); button.blur(); } : null;
    show('notice', true);
    clearTimeout(noticeTimer);
    // A notice with a button stays until it is used; the others go after a while.
    if (!buttonText && !stays) noticeTimer = setTimeout(() => show('notice', false), 15000);
  }

  function pressNoticeButton() {
    const button = document.getElementById('notice-button');
    if (document.getElementById('notice').hidden || button.hidden || !button.onclick) return false;
    button.onclick();
    return true;
  }

  // --- Saving.
  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function offerDownload(name, bytes, why) {
    download(name, bytes);
    notice(why + 'The score file ' + name + ' has been saved as a download.', 'Save it again',
           () => download(name, bytes));
  }

  // Relative to the page, so that a lesson served under a path of its own
  // (http://host/talmiro/) reaches its own class server.
  function scoresUrl(code) {
    const list = window.talmiroListDigest;
    return 'api/scores?class=' + encodeURIComponent(code) +
           (list ? '&list=' + encodeURIComponent(list) : '') +
           (rosterPin ? '&pin=' + encodeURIComponent(rosterPin) : '');
  }

  function toBase64(bytes) {
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return btoa(binary);
  }
  function fromBase64(text) { return Uint8Array.from(atob(text), (c) => c.charCodeAt(0)); }

  // The files kept in the browser's storage, one per lesson (`key`), the newest kept last.
  function keptFiles() {
    try {
      const kept = JSON.parse(localStorage.getItem(kUnsavedKey) || '[]');
      return Array.isArray(kept)
          ? kept.filter((f) => f && typeof f.name === 'string' && typeof f.bytes === 'string')
          : [];
    } catch (e) {
      return [];
    }
  }

  function writeKept(kept) {
    try {
      if (kept.length) {
        localStorage.setItem(kUnsavedKey, JSON.stringify(kept));
      } else {
        localStorage.removeItem(kUnsavedKey);
      }
    } catch (e) {
      // Storage full or switched off: the file is still sent or offered as a download.
    }
  }

  // Kept beside any file an earlier page kept and nobody has saved yet; a lesson's newer file
  // takes the place of its older one.
  function keep(file) {
    writeKept(keptFiles().filter((f) => f.key !== file.key).concat([file]));
  }

  // The same kept file (those an older page kept have no key).
  function sameFile(a, b) {
    return a.key ? a.key === b.key : !b.key && a.name === b.name && a.bytes === b.bytes;
  }

  function forget(key) {
    writeKept(keptFiles().filter((f) => f.key !== key));
    snapshots.remove(key);
  }

  // Kept with the details that go with its upload, so that a file sent later (by the lesson's
  // page opened again) reaches the class server's record with its replies and its ending.
  function lessonFile(name, bytes) {
    return { key: pageId + '/' + name, name, bytes: toBase64(bytes), classCode,
             details: lessonDetails() };
  }

  // What a save would write, kept after every answer. A browser that ends without closing its
  // pages (a shutdown, a crash) gives them no last word, and local storage reaches the disk
  // only a few seconds after it is written; a finished IndexedDB transaction is on the disk.
  const snapshots = (() => {
    let opening = null;
    let last = '';
    function open() {
      if (!opening) {
        opening = new Promise((resolve) => {
          try {
            const request = indexedDB.open('talmiro', 1);
            request.onupgradeneeded = () => request.result.createObjectStore('lessons',
                                                                            { keyPath: 'key' });
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => resolve(null);
          } catch (e) {
            resolve(null);
          }
        });
      }
      return opening;
    }
    function change(act) {
      return open().then((db) => new Promise((resolve) => {
        if (!db) return resolve(false);
        const transaction = db.transaction('lessons', 'readwrite');
        act(transaction.objectStore('lessons'));
        transaction.oncomplete = () => resolve(true);
        transaction.onerror = transaction.onabort = () => resolve(false);
      }));
    }
    return {
      stored: Promise.resolve(true),  // the latest put, for tests
      put(file) {
        if (file.key + file.bytes === last) return this.stored;
        last = file.key + file.bytes;
        this.stored = change((store) => store.put(file));
        return this.stored;
      },
      remove(key) {
        if (last.startsWith(key)) last = '';
        return change((store) => store.delete(key));
      },
      all() {
        return open().then((db) => new Promise((resolve) => {
          if (!db) return resolve([]);
          const request = db.transaction('lessons').objectStore('lessons').getAll();
          request.onsuccess = () => resolve(request.result || []);
          request.onerror = () => resolve([]);
        }));
      },
    };
  })();

  function sentence(line) { return line ? line[0].toUpperCase() + line.slice(1) + '. ' : ''; }

  // The results the program handed over with the file it has just handed: null before any.
  function latestResults() {
    const results = window.talmiroPage && window.talmiroPage.latestResults;
    return results && Array.isArray(results.words) ? results : null;
  }

  // The lesson so far in the save record's own lines, from the results the program handed over
  // with the file: its start and the file's time (the browser's clock) and how it ended
  // ("started: 2026-12-25T09:15:02+01:00", "ending: hotkey"), then each word's replies
  // ("word: 1; affix: 2,1; class: 3; finished: yes; go on ms: 15230"); empty before the
  // program has handed any.
  function lessonDetails() {
    const results = latestResults();
    if (!results) return '';
    const line = (key, value) => (typeof value === 'string' && value
                                  ? `${key}: ${value.replace(/[\r\n]/g, ' ')}\n` : '');
    const lesson = line('started', results.started) + line('ended', results.ended) +
                   line('ending', results.ending);
    const replies = (list) => (list || [])
      .map((reply) => (reply === '' ? ' ' : String(reply).replace(/[,;\r\n]/g, ' '))).join(',');
    return lesson + results.words.filter((word) => Array.isArray(word.affixReplies))
      .map((word) => `word: ${word.number}; affix: ${replies(word.affixReplies)}; class: ${
        replies(word.classReplies)}; finished: ${word.finished ? 'yes' : 'no'}; go on ms: ${
        Number.isInteger(word.goOnMs) ? word.goOnMs : -1}\n`)
      .join('');
  }

  // The score file, then the replies (`details`, the record's word lines) when there are any:
  // the class server stores the file as it is, and keeps the replies in its record.
  function uploadBody(bytes, details) {
    if (!details) return { body: bytes, query: '' };
    const tail = new TextEncoder().encode(details);
    const body = new Uint8Array(bytes.length + tail.length);
    body.set(bytes);
    body.set(tail, bytes.length);
    return { body, query: '&details=' + tail.length };
  }

  // A server that cannot store the file for a moment (its database restarting, too many
  // uploads at once) says when to come back, with 503 or 429 and Retry-After: the file is sent
  // again then, a few times, before it is offered as a download.
  const kUploadTries = 4;
  const kLongestRetryWaitMs = 30000;

  // The wait a refusal asks for, in ms; null when it asks for none (the file is not taken).
  function retryWaitMs(response) {
    const after = response.headers.get('Retry-After');
    if ((response.status !== 503 && response.status !== 429) || after === null) return null;
    const seconds = /^\s*\d+\s*$/.test(after) ? Number(after) : 5;
    return Math.min(Math.max(seconds * 1000, 500), kLongestRetryWaitMs);
  }

  // One try: { outcome: 'stored' or why not, waitMs: when to try again, or null }.
  async function uploadOnce(code, bytes, details) {
    const abort = new AbortController();
    const deadline = setTimeout(() => abort.abort(), kUploadDeadlineMs);
    const sent = uploadBody(bytes, details);
    try {
      const response = await fetch(scoresUrl(code) + sent.query, {
        method: 'POST',
        headers: { 'Content-Type': 'application/octet-stream' },
        body: sent.body,
        signal: abort.signal,
      });
      if (response.ok) return { outcome: 'stored', waitMs: null };
      // The server's one-line reason, for the student to pass on to the teacher.
      const reason = await response.text().catch(() => '');
      return { outcome: 'The class server did not take the scores (' + response.status + '). ' +
                        (reason ? sentence(reason.trim()) : ''),
               waitMs: retryWaitMs(response) };
    } catch (e) {
      return { outcome: abort.signal.aborted ? 'The class server did not answer in time. '
                                             : 'The class server could not be reached. ',
               waitMs: null };
    } finally {
      clearTimeout(deadline);
    }
  }

  // Sends a file to the class server: resolves to 'stored', or to why not. `onWait(ms)` is
  // told of each wait before the file is sent again.
  async function upload(code, bytes, details = '', onWait = null) {
    for (let tries = 1; ; ++tries) {
      const { outcome, waitMs } = await uploadOnce(code, bytes, details);
      if (waitMs === null || tries >= kUploadTries) return outcome;
      if (onWait) onWait(waitMs);
      await new Promise((resolve) => setTimeout(resolve, waitMs));
    }
  }

  function sendToClass(name, bytes) {
    // Kept until the server says it has stored the file: a page closed meanwhile still has it.
    const file = lessonFile(name, bytes);
    keep(file);
    const waiting = (ms) => notice('The class server cannot take the score file ' + name +
                                   ' just now: it is sent again in ' + Math.ceil(ms / 1000) +
                                   ' s.', '', null, { stays: true });
    upload(classCode, bytes, file.details, waiting).then((outcome) => {
      if (outcome === 'stored') {
        notice('The score file ' + name + ' has been sent to the teacher.');
      } else {
        offerDownload(name, bytes, outcome);
      }
      forget(file.key);
    });
  }

  // While the page is being closed nothing that waits for an answer can be done: the file is
  // kept in the browser's storage, to be offered when the lesson's page opens again, and with
  // a class server it is sent as well, as a beacon, marked as a closed page when the lesson
  // was left in the drill (the server's log then names the word reached, read from the file).
  function keepWhileLeaving(name, bytes, wordReached) {
    const file = lessonFile(name, bytes);
    keep(file);
    if (!classCode) return;
    const sent = uploadBody(bytes, file.details);
    // A lesson that came to its end before the page closed (on the saving screen after the
    // ski game) stays a finished one, as its own lines say.
    const finished = (latestResults() || {}).ending === 'finished';
    const url = scoresUrl(classCode) + (wordReached > 0 && !finished ? '&closed=1' : '') +
                sent.query;
    const body = new Blob([sent.body], { type: 'application/octet-stream' });
    let queued = false;
    try {
      queued = navigator.sendBeacon(url, body);
    } catch (e) {
      queued = false;
    }
    if (!queued) {
      fetch(url, { method: 'POST', body, keepalive: true,
                   headers: { 'Content-Type': 'application/octet-stream' } })
        .catch(() => {});
    }
  }

  // The files earlier pages left unsaved: kept at their closing, or caught by the browser's
  // ending in the middle of a lesson. With a class server they go to it (a beacon that
  // arrived is replaced by the same file); what it does not take is offered as a download.
  // The lesson's other pages open in this browser (a second tab of the same link): their
  // snapshots are of lessons still going on, not of lessons the browser has lost.
  const pages = 'BroadcastChannel' in window ? new BroadcastChannel('talmiro-pages') : null;
  if (pages) {
    pages.onmessage = (message) => {
      if (message.data === 'who') pages.postMessage({ open: pageId });
    };
  }
  function otherOpenPages(waitMs) {
    if (!pages) return Promise.resolve(new Set());
    return new Promise((resolve) => {
      const open = new Set();
      const listen = (message) => {
        if (message.data && message.data.open) open.add(message.data.open);
      };
      pages.addEventListener('message', listen);
      pages.postMessage('who');
      setTimeout(() => { pages.removeEventListener('message', listen); resolve(open); }, waitMs);
    });
  }

  async function offerUnsavedFiles() {
    const open = await otherOpenPages(250);
    const own = (file) => file.key &&
        (file.key.startsWith(pageId + '/') || open.has(file.key.split('/')[0]));
    const caught = (await snapshots.all()).filter(
        (f) => f && typeof f.key === 'string' && typeof f.name === 'string' &&
               typeof f.bytes === 'string' && !own(f));
    // A file kept at a closing is at least as new as its lesson's last snapshot; the kept ones
    // come in the order they were kept.
    const kept = keptFiles().filter((f) => !own(f));
    let files = kept.concat(caught.filter((f) => !kept.some((k) => k.key === f.key)));
    if (files.length === 0) return;
    const forgetAll = (done) => {
      writeKept(keptFiles().filter((f) => !done.some((d) => sameFile(d, f))));
      for (const file of done) if (file.key) snapshots.remove(file.key);
    };
    if (classCode) {
      const sent = [];
      for (const file of files) {
        const details = typeof file.details === 'string' ? file.details : '';
        if (await upload(classCode, fromBase64(file.bytes), details) === 'stored') sent.push(file);
      }
      forgetAll(sent);
      files = files.filter((f) => !sent.includes(f));
      if (files.length === 0) {
        const names = sent.map((f) => f.name).join(', ');
        notice((sent.length === 1 ? 'The score file ' + names + ', kept when the lesson was '
                                    + 'last closed, has'
                                  : 'The score files ' + names + ', kept when the lessons '
                                    + 'were last closed, have') + ' been sent to the teacher.');
        return;
      }
    }
    const names = files.map((f) => f.name).join(', ');
    notice((files.length === 1 ? 'The score file ' + names + ' was'
                               : 'The score files ' + names + ' were') +
           ' not saved when the lesson was last closed.',
           files.length === 1 ? 'Save ' + names : 'Save them', () => {
             for (const file of files) download(file.name, fromBase64(file.bytes));
             forgetAll(files);
             show('notice', false);
           });
  }

  // --- The bell: silent until the page has had a key, as browsers allow sound only then.
  let audio = null;
  let tonesEnd = 0;  // performance.now() when the last started tone and its gap are over
  let audioEnd = 0;  // the same on the audio clock
  function startAudio() {
    if (!audio) {
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      audio = new AudioContext();
    }
    if (audio.state === 'suspended') audio.resume().catch(() => {});
  }

  function playTone(hz, ms) {
    if (!audio || audio.state !== 'running' || ms <= 0) return;
    const start = Math.max(audio.currentTime, audioEnd);
    const length = ms / 1000;
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = hz;
    // Softened at both ends, so that it does not click.
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(0.15, start + 0.005);
    gain.gain.setValueAtTime(0.15, start + Math.max(0.005, length - 0.005));
    gain.gain.linearRampToValueAtTime(0, start + length);
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(start);
    oscillator.stop(start + length);
    audioEnd = start + length + kToneGapMs / 1000;
    tonesEnd = Math.max(performance.now(), tonesEnd) + ms + kToneGapMs;
  }

  // --- Keys and waits.
  const keys = [];
  let keyTakenSinceSnapshot = false;
  let sleeper = null;
  const channel = new MessageChannel();
  channel.port1.onmessage = (message) => {
    if (sleeper && sleeper.token === message.data) sleeper.wake();
  };
  let nextToken = 1;

  function sleep(ms, wakeUp) {
    const token = nextToken++;
    let timer = 0;
    sleeper = {
      token,
      wake() {
        if (sleeper === null || sleeper.token !== token) return;
        sleeper = null;
        clearTimeout(timer);
        wakeUp();
      },
    };
    if (ms < 0) {  // until a key comes
      // The lesson waits for the student: what it has earned so far is kept, should the
      // browser end before the page can save it (nothing happens when nothing has changed).
      if (keyTakenSinceSnapshot) {
        keyTakenSinceSnapshot = false;
        setTimeout(() => {
          if (running && sleeper && sleeper.token === token) Module._talmiro_page_snapshot();
        }, 0);
      }
      return;
    }
    if (ms >= kTimerGrainMs) {
      timer = setTimeout(sleeper.wake, Math.floor(ms));
    } else {
      channel.port2.postMessage(token);
    }
  }

  const kModifierNames = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS',
                                  'CapsLock', 'NumLock', 'ScrollLock', 'Fn', 'Hyper', 'Super']);

  // The button would hide a corner of the picture: it goes while the keyboard is used and
  // comes back with the mouse.
  window.addEventListener('mousemove', () => document.body.classList.remove('typing'));
  window.addEventListener('touchstart', () => document.body.classList.remove('typing'));

  let running = false;
  function onKeyDown(event) {
    // The list of names is the page's own: its buttons and its PIN field take the keys.
    if (picking) return;
    startAudio();
    document.body.classList.add('typing');
    if (event.key === 'F11' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      toggleFullScreen();
      return;
    }
    if (event.ctrlKey && !event.altKey && !event.metaKey && event.code === 'KeyS') {
      // The page's own save key (its notice's button), never the browser's "save page".
      event.preventDefault();
      pressNoticeButton();
      return;
    }
    if (!running || event.isComposing || kModifierNames.has(event.key)) return;
    // The page types this login for the student: a key of theirs would become part of it.
    if (event.isTrusted && typingForStudent()) {
      event.preventDefault();
      return;
    }
    if (event.metaKey) return;  // the system's own shortcuts
    // Alt+Enter switches full screen, as in the program's window, and types nothing.
    if (event.altKey && !event.ctrlKey && (event.key === 'Enter' || event.code === 'NumpadEnter')) {
      event.preventDefault();
      toggleFullScreen();
      return;
    }
    const functionKey = /^F[0-9]+$/.test(event.key);
    // Ctrl with a letter, a digit, - or = stays the browser's (new tab, reload, zoom, close),
    // and only the browser's: the lesson never sees it, as it would take it for a control
    // character (Ctrl+M ends the line, Ctrl+H rubs out). The program takes every other key,
    // F10 in any state and Backspace and the arrows among them, so that the browser neither
    // scrolls, nor goes back, nor opens its menus.
    const browserShortcut = event.ctrlKey && !event.altKey && !functionKey &&
        /^(Key[A-Z]|Digit[0-9]|Equal|Minus|NumpadAdd|NumpadSubtract|Numpad0|Tab|PageUp|PageDown)$/
          .test(event.code);
    if (browserShortcut) return;
    if (event.key !== 'F12') event.preventDefault();
    keys.push({
      key: event.key,
      code: event.code,
      modifiers: (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0),
    });
    keyTakenSinceSnapshot = true;
    if (sleeper) sleeper.wake();
  }
  window.addEventListener('keydown', onKeyDown, true);
  // Alt alone would open the browser's menu bar on some systems.
  window.addEventListener('keyup', (event) => {
    if (running && (event.key === 'Alt' || event.key === 'F10')) event.preventDefault();
  }, true);

  // A page closed (or reloaded) after the login sends the score file that the lesson owes, as
  // a window that is closed saves it first.
  window.addEventListener('pagehide', () => {
    if (running && Module.calledRun) Module._talmiro_page_leaving();
  });
  // Back, then Forward: the browser may show the page again from its cache, the lesson where
  // it stood. What the lesson earns from then on is owed again, and saved again.
  window.addEventListener('pageshow', (event) => {
    if (event.persisted && running && Module.calledRun) Module._talmiro_page_returned();
  });

  document.getElementById('start-again').addEventListener('click', () => location.reload());

  // --- The login typed for the student: the name a learning platform gives (lms.js), or the
  // one picked from the class's roster. It is typed as keys once the screen asks for it, so
  // that the lesson's own login takes it by its own rules, and the score file is the one the
  // student typing it would give.
  const kLoginRow = 10;
  const kPrompts = { login: 'WRITE YOUR LOGIN NAME, PLEASE.', section: 'WRITE YOUR SECTION  1 ' };
  const kCheckPromptMs = 50;
  const toType = new Set();  // the prompts whose text is still to be typed

  function promptShown(which) {
    const shown = page.screenText().split('\n')[kLoginRow - 1] || '';
    return shown.substr(1, kPrompts[which].length) === kPrompts[which];
  }
  function typingForStudent() {
    return toType.size > 0 && (promptShown('login') || promptShown('section'));
  }
  function typeKey(key) {
    const code = key === 'Enter' || key === 'Escape' ? key
        : key === ' ' ? 'Space'
          : /^[a-z]$/i.test(key) ? 'Key' + key.toUpperCase()
            : /^[0-9]$/.test(key) ? 'Digit' + key : '';
    window.dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true }));
  }
  // Types `text` and Enter once, when the screen first shows the prompt ('login' or
  // 'section'): a second student of the same page types their own.
  function typeAtPrompt(which, text) {
    toType.add(which);
    const watch = setInterval(() => {
      if (page.state === 'ended' || page.state === 'option-error') {
        clearInterval(watch);
        toType.delete(which);
        return;
      }
      if (!promptShown(which)) return;
      clearInterval(watch);
      toType.delete(which);
      // Escape first rubs out whatever keys came before the page's.
      typeKey('Escape');
      for (const character of text) typeKey(character);
      typeKey('Enter');
    }, kCheckPromptMs);
  }

  // --- The class's names. A class with a roster has its students pick their name (and type
  // their PIN where the class gives them one) before the lesson's login, which then takes the
  // roster's login name and section; the uploads carry the PIN, so that the server keys the
  // result to the student. Without a roster, or when the list cannot be had, the student types
  // the login as ever.
  let picking = false;
  let rosterPin = '';
  let loginDone = false;

  function startAs(entry, pin) {
    rosterPin = pin;
    picking = false;
    show('names', false);
    if (document.activeElement) document.activeElement.blur();
    typeAtPrompt('login', entry.login);
    typeAtPrompt('section', entry.section);
  }

  function pinError(text) {
    const error = document.getElementById('pin-error');
    error.textContent = text;
    error.hidden = false;
  }

  async function checkPin(entry, pin) {
    let response;
    try {
      response = await fetch('api/roster?class=' + encodeURIComponent(classCode), {
        method: 'POST',
        body: new URLSearchParams({ login: entry.login, section: entry.section, pin }),
      });
    } catch (e) {
      pinError('The class server could not be reached: try again in a moment.');
      return;
    }
    if (response.ok) {
      startAs(entry, pin);
    } else if (response.status === 403) {
      pinError('That is not your PIN, ' + entry.name + ': try again, or ask the teacher.');
      document.getElementById('pin').select();
    } else {
      pinError(sentence((await response.text().catch(() => '')).trim()) ||
               'The class server did not take the PIN (' + response.status + ').');
    }
  }

  function askPin(entry) {
    const form = document.getElementById('pin-form');
    const field = document.getElementById('pin');
    document.getElementById('pin-name').textContent = entry.name;
    document.getElementById('pin-error').hidden = true;
    document.getElementById('names-list').hidden = true;
    field.value = '';
    form.hidden = false;
    form.onsubmit = (event) => {
      event.preventDefault();
      checkPin(entry, field.value);
    };
    field.focus();
  }

  function showNames(names) {
    const list = document.getElementById('names-list');
    list.replaceChildren(...names.map((entry) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = entry.name;
      button.onclick = () => (entry.pin ? askPin(entry) : startAs(entry, ''));
      item.append(button);
      return item;
    }));
    document.getElementById('pin-back').onclick = () => {
      document.getElementById('pin-form').hidden = true;
      list.hidden = false;
      list.querySelector('button').focus();
    };
    picking = true;
    show('names', true);
    list.querySelector('button').focus();
  }

  if (classCode) {
    fetch('api/roster?class=' + encodeURIComponent(classCode), { cache: 'no-store' })
      .then((response) => (response.ok ? response.json() : null))
      .then((roster) => {
        const names = roster && Array.isArray(roster.names)
            ? roster.names.filter((n) => n && typeof n.name === 'string' &&
                                         typeof n.login === 'string' &&
                                         typeof n.section === 'string')
            : [];
        // A lesson whose login is done already (a slow answer) keeps it.
        if (names.length > 0 && !loginDone && page.state !== 'ended' &&
            page.state !== 'option-error') {
          showNames(names);
        }
      }, () => {});
  }

  // --- What the program calls.
  const page = {
    shownText: '',
    state: 'loading',  // then 'running', 'ended' or 'option-error'
    exitStatus: null,

    draw(pixels, text, markRow) {
      picture.data.set(pixels);
      context.putImageData(picture, 0, 0);
      this.shownText = text;
      if (window.talmiroScreenReader) talmiroScreenReader.show(text, markRow);
    },
    speak(text) { if (window.talmiroSpeech) talmiroSpeech.speak(text); },
    sleep,
    takeKey() { return keys.shift() || null; },
    playTone,
    tonesLeftMs() { return Math.max(0, tonesEnd - performance.now()); },
    scoreFile(name, bytes, use, wordReached) {
      // A learning platform around the page takes the score first (lms.js).
      if (window.talmiroLms &&
          talmiroLms.scoreFile(name, bytes, use, wordReached,
                               { offerDownload, forget: () => forget(lessonFile(name, bytes).key) })) {
        return;
      }
      if (use === 'snapshot') {
        snapshots.put(lessonFile(name, bytes));
      } else if (use === 'leaving') {
        keepWhileLeaving(name, bytes, wordReached);
      } else if (classCode) {
        sendToClass(name, bytes);
      } else {
        offerDownload(name, bytes, '');
        forget(lessonFile(name, bytes).key);
      }
    },
    notice(line) { notice(line); },
    hotkeyWaits(waits) { show('hotkey-line', waits); },
    optionError(line) {
      this.state = 'option-error';
      document.getElementById('option-error-line').textContent = line;
      show('option-error', true);
      canvas.hidden = true;
    },
    lessonStarted() {
      running = true;
      this.state = 'running';
      if (classCode) {
        // A code the server no longer knows (a new class, a link from last term) is said at
        // once, before the student works a whole lesson for a file it would not take. The
        // lesson still runs: its file is then offered as a download.
        fetch('api/started?class=' + encodeURIComponent(classCode), { method: 'POST' })
          .then((response) => { if (response.status === 403) show('class-refused', true); },
                () => {});
      }
    },
    loggedIn(login, section) {
      loginDone = true;
      // The class server's log then names the student whose lesson started at this address.
      if (!classCode) return;
      fetch('api/started?class=' + encodeURIComponent(classCode) + '&login=' +
            encodeURIComponent(login) + '&section=' + encodeURIComponent(section),
            { method: 'POST' }).catch(() => {});
    },
    lessonEnded(status) {
      running = false;
      this.state = 'ended';
      this.exitStatus = status;
      document.getElementById('ended-text').textContent = status === 0
          ? 'The lesson has ended.'
          : 'The lesson has ended after an error (its line is on the screen).';
      show('ended', true);
      document.getElementById('start-again').focus();
    },

    typeAtPrompt,

    // For tests: the 40x25 text on the screen, one line per row.
    screenText() { return this.shownText; },
    snapshotStored() { return snapshots.stored; },
  };

  window.Module = {
    arguments: [location.search],
    page,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  window.talmiroPage = page;

  offerUnsavedFiles();
})();
