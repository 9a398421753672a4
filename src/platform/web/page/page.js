// The page around the lesson: the canvas and its place on the screen, the keyboard, the bell,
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
  const kUnsavedKey = 'talmiro.unsaved-score-file';

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const picture = context.createImageData(kPlaneWidth, kPlaneHeight);
  const query = new URLSearchParams(location.search);
  const classCode = query.get('class');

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
  document.getElementById('full-screen').addEventListener('click', (event) => {
    toggleFullScreen();
    event.currentTarget.blur();  // Enter and Space belong to the lesson, not to the button
  });

  // --- Notices at the foot of the page.
  let noticeTimer = 0;
  function notice(text, buttonText, onButton) {
    document.getElementById('notice-text').textContent = text;
    const button = document.getElementById('notice-button');
    button.hidden = !buttonText;
    button.textContent = buttonText || '';
    button.onclick = onButton ? () => { onButton(); button.blur(); } : null;
    show('notice', true);
    clearTimeout(noticeTimer);
    // A notice with a button stays until it is used; the others go after a while.
    if (!buttonText) noticeTimer = setTimeout(() => show('notice', false), 15000);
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

  function scoresUrl() { return '/api/scores?class=' + encodeURIComponent(classCode); }

  function sendToClass(name, bytes) {
    // keepalive: a page closed while the file is on its way still delivers it.
    fetch(scoresUrl(), {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream' },
      body: bytes,
      keepalive: true,
    }).then((response) => {
      if (response.ok) {
        notice('The score file ' + name + ' has been sent to the teacher.');
      } else {
        offerDownload(name, bytes, 'The class server did not take the scores (' +
                      response.status + '). ');
      }
    }, () => offerDownload(name, bytes, 'The class server could not be reached. '));
  }

  // While the page is being closed only a beacon still leaves it; without a class server the
  // file waits in the browser's storage and is offered when the lesson's page opens again.
  function keepWhileLeaving(name, bytes) {
    if (classCode) {
      const body = new Blob([bytes], { type: 'application/octet-stream' });
      let queued = false;
      try {
        queued = navigator.sendBeacon(scoresUrl(), body);
      } catch (e) {
        queued = false;
      }
      if (!queued) {
        fetch(scoresUrl(), { method: 'POST', body, keepalive: true,
                             headers: { 'Content-Type': 'application/octet-stream' } })
          .catch(() => {});
      }
      return;
    }
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    try {
      // Kept beside any file an earlier closing kept and nobody has saved yet.
      const kept = keptFiles();
      kept.push({ name, bytes: btoa(binary) });
      localStorage.setItem(kUnsavedKey, JSON.stringify(kept));
    } catch (e) {
      // Storage full or switched off: nothing more can be done for a page that is closing.
    }
  }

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

  function offerUnsavedFile() {
    const kept = keptFiles();
    if (kept.length === 0) return;
    const names = kept.map((f) => f.name).join(', ');
    notice((kept.length === 1 ? 'The score file ' + names + ' was'
                              : 'The score files ' + names + ' were') +
           ' not saved when the lesson was last closed.',
           kept.length === 1 ? 'Save ' + names : 'Save them', () => {
             for (const file of kept) {
               download(file.name, Uint8Array.from(atob(file.bytes), (c) => c.charCodeAt(0)));
             }
             localStorage.removeItem(kUnsavedKey);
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
    if (ms < 0) return;  // until a key comes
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
    startAudio();
    document.body.classList.add('typing');
    if (event.key === 'F11' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      toggleFullScreen();
      return;
    }
    if (!running || event.isComposing || kModifierNames.has(event.key)) return;
    if (event.metaKey) return;  // the system's own shortcuts
    const functionKey = /^F[0-9]+$/.test(event.key);
    // Ctrl with a letter or a digit stays the browser's (new tab, reload, zoom, close); the
    // program takes every other key, F10 in any state and Backspace and the arrows among them,
    // so that the browser neither scrolls, nor goes back, nor opens its menus.
    const browserShortcut = event.ctrlKey && !event.altKey && !functionKey &&
        /^(Key[A-Z]|Digit[0-9]|Equal|Minus|Tab|PageUp|PageDown)$/.test(event.code);
    if (!browserShortcut && event.key !== 'F12') event.preventDefault();
    keys.push({
      key: event.key,
      code: event.code,
      modifiers: (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0),
    });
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

  document.getElementById('start-again').addEventListener('click', () => location.reload());

  // --- What the program calls.
  const page = {
    shownText: '',
    state: 'loading',  // then 'running', 'ended' or 'option-error'
    exitStatus: null,

    draw(pixels, text) {
      picture.data.set(pixels);
      context.putImageData(picture, 0, 0);
      this.shownText = text;
    },
    sleep,
    takeKey() { return keys.shift() || null; },
    playTone,
    tonesLeftMs() { return Math.max(0, tonesEnd - performance.now()); },
    scoreFile(name, bytes, leaving) {
      if (leaving) {
        keepWhileLeaving(name, bytes);
      } else if (classCode) {
        sendToClass(name, bytes);
      } else {
        offerDownload(name, bytes, '');
      }
    },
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
        fetch('/api/started?class=' + encodeURIComponent(classCode), { method: 'POST' })
          .catch(() => {});
      }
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

    // For tests: the 40x25 text on the screen, one line per row.
    screenText() { return this.shownText; },
  };

  window.Module = {
    arguments: [location.search],
    page,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  window.talmiroPage = page;

  offerUnsavedFile();
})();
