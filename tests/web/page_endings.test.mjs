// The ways a browser ends, leaves, returns to or interrupts the lesson's page, and the keys it
// keeps for itself, in Debian's headless Chromium: whatever happens, the student's score file
// reaches the class server or the student, whole and as the installed program writes it.
//
// Needs TALMIRO_PAGE_DIR (the built page) and NATIVE_SCORE_FILE (the native helper).
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from './browser.mjs';
import { LessonPage, answerWord, declineSki, kAnswers, nativeScoreFiles, sleep }
  from './lesson_driver.mjs';
import { startPageServer } from './page_server.mjs';

const kPage = process.env.TALMIRO_PAGE_DIR;

let browser;
let server;

before(async () => {
  browser = await launchChromium();
  server = await startPageServer(kPage);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// The shared server as it starts: taking every file, nothing received yet.
function resetServer() {
  server.scores.length = 0;
  server.started.length = 0;
  server.loggedIn.length = 0;
  server.scoresStatus = 200;
  server.classCodes = null;
  server.api = 'answer';
}

const noticeText = (lesson) => lesson.page.$eval('#notice-text', (n) => n.textContent);
const shown = (lesson, id) => lesson.page.$eval('#' + id, (e) => !e.hidden);

async function waitForNotice(lesson, pattern) {
  await lesson.waitFor(async () => pattern.test(await noticeText(lesson)), `a notice ${pattern}`);
}

// The page's own save key, as a student who cannot reach the button with Tab uses it.
async function pressCtrlS(lesson) {
  await lesson.page.keyboard.down('Control');
  await lesson.page.keyboard.press('KeyS');
  await lesson.page.keyboard.up('Control');
}

// Logs in, runs `beforeClosing` and closes the page at the introduction: the file it owes is
// the native program's for the same keys and a window closed there.
async function closeAfterLogin(context, url, name, section, beforeClosing) {
  const lesson = await LessonPage.open(context, url);
  await lesson.logIn(name, section);
  await lesson.waitAt(21, 1, 'PRESS <RETURN> TO CONTINUE ...');
  beforeClosing();
  await lesson.page.close();
  lesson.actions.push('quit');
  return nativeScoreFiles(lesson.actions);
}

describe('a page closed while the class server does not store its file', () => {
  // Each case: how the server fails once the lesson has started, then the next page: the
  // file is sent to the server once it takes it, or offered as a download while it does not.
  // The old class code is the one the lesson started with, before the server's restart.
  const cases = [
    { what: 'refusing it', name: 'HAL', section: 'OPA', fail: (s) => { s.scoresStatus = 503; },
      next: 'offered' },
    { what: 'stopped', name: 'IDA', section: 'OPB', fail: (s) => { s.api = 'stopped'; },
      next: 'sent' },
    { what: 'with an old class code', name: 'JON', section: 'OPC', code: 'old',
      fail: (s) => { s.classCodes = ['new']; }, next: 'sent' },
  ];
  for (const c of cases) {
    test(`the server ${c.what}: the file is kept, and ${c.next} next time`, async () => {
      resetServer();
      const context = await browser.createBrowserContext();
      const fileName = `!${c.section.at(-1)}${c.name}.KVL`;
      const native = await closeAfterLogin(
          context, `${server.url}?pause-unit=0&class=${c.code || 'new'}`, c.name, c.section,
          () => c.fail(server));
      await sleep(300);
      assert.equal(server.stored().length, 0);
      // What the closing sent, where it reached the server at all.
      const keptDetails = server.scores[0]?.details;

      if (c.next === 'offered') {
        const next = await LessonPage.open(context, server.url + '?pause-unit=0&class=new');
        await waitForNotice(next, new RegExp(`${fileName.replace('.', '\\.')} was not saved`));
        assert.match(await next.page.$eval('#notice-button', (b) => b.textContent),
                     /^Save .* \(Ctrl\+S\)$/);
        await pressCtrlS(next);
        const file = await next.download(fileName);
        assert.ok(file.equals(native[fileName]), file.toString('latin1'));
      } else {
        resetServer();
        server.classCodes = ['new'];
        const next = await LessonPage.open(context, server.url + '?pause-unit=0&class=new');
        await waitForNotice(next, /kept when the lesson was last closed, has been sent/);
        const [stored] = server.stored();
        assert.equal(stored.classCode, 'new');
        assert.ok(stored.bytes.equals(native[fileName]), stored.bytes.toString('latin1'));
        // With the lines kept at the closing, sent by the page of a later day: how and when
        // the lesson ended, not when the file was sent at last.
        assert.match(stored.details, /^ending: page closed$/m, stored.details);
        assert.match(stored.details, /^started: \d{4}-\d\d-\d\dT[\d:]{8}[+-]\d\d:\d\d$/m,
                     stored.details);
        if (keptDetails !== undefined) {
          assert.equal(stored.details, keptDetails, 'the lines are those kept at the closing');
        }
      }
      // Saved once: the page after that has nothing more to send or offer.
      resetServer();
      const third = await LessonPage.open(context, server.url + '?pause-unit=0&class=new');
      await third.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
      await sleep(300);
      assert.equal(await shown(third, 'notice'), false);
      assert.equal(server.scores.length, 0);
      await context.close();
    });
  }

  test('a page closed in the drill is marked closed for the server, which reads the word reached',
       async () => {
    // Closed at word 2; and in the introduction, before any word, with no word to tell.
    for (const [inDrill, told] of [[true, '1'], [false, null]]) {
      resetServer();
      const context = await browser.createBrowserContext();
      const lesson = await LessonPage.open(context, server.url + '?pause-unit=0&class=7B');
      await lesson.logIn('GIL', 'OPF');
      if (inDrill) {
        await lesson.readIntroduction();
        await answerWord(lesson, 1, kAnswers[0]);
        await lesson.waitAt(3, 11, 'WORD NUMBER 2 ');
      } else {
        await lesson.waitAt(21, 1, 'PRESS <RETURN> TO CONTINUE ...');
      }
      await lesson.page.close();
      await lesson.waitFor(async () => server.stored().length === 1, 'the beacon');
      assert.equal(server.scores[0].closed, told);
      assert.match(server.scores[0].details, /^ending: page closed$/m);
      await context.close();
    }
  });

  test('a server that takes the file and never answers: after a while it is offered',
       async () => {
    resetServer();
    server.api = 'silent';
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0&class=7B');
    await lesson.logIn('KAI', 'OPD');
    await lesson.readIntroduction();
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    await lesson.f10();
    await lesson.line('');
    const started = Date.now();
    const file = await lesson.download('!DKAI.KVL', 30000);
    assert.ok(Date.now() - started > 5000, 'offered before the server had a fair time');
    assert.match(await noticeText(lesson), /did not answer in time.*saved as a download/);
    assert.ok(file.equals(nativeScoreFiles(lesson.actions)['!DKAI.KVL']));
    // "Save it again" has the same key.
    assert.equal(lesson.downloadsBegun, 1);
    await pressCtrlS(lesson);
    await lesson.waitFor(async () => lesson.downloadsBegun === 2, 'the download again');
    resetServer();
    await lesson.page.close();
  });
});

describe('a page the browser keeps for Back and Forward', () => {
  test('Back and Forward after word 1, then a whole lesson: the file holds every word',
       async () => {
    const cached = await startPageServer(kPage, { cacheable: true });
    try {
      const context = await browser.createBrowserContext();
      const lesson = await LessonPage.open(context, cached.url + 'icon.svg');
      await lesson.page.goto(cached.url + '?pause-unit=0');
      await lesson.page.evaluate(() => {
        window.addEventListener('pageshow', (e) => { window.restored = e.persisted; });
      });
      await lesson.logIn('LEA', 'OPE');
      await lesson.readIntroduction();
      await answerWord(lesson, 1, kAnswers[0]);
      await lesson.waitAt(3, 11, 'WORD NUMBER 2 ');
      await lesson.page.goBack();
      await lesson.page.goForward();
      assert.equal(await lesson.page.evaluate(() => window.restored), true,
                   'the browser did not keep the page for Back and Forward');
      for (let i = 2; i <= 48; ++i) await answerWord(lesson, i, kAnswers[i - 1]);
      await declineSki(lesson);
      const file = await lesson.download('!ELEA.KVL');
      const native = nativeScoreFiles(lesson.actions);
      assert.ok(file.equals(native['!ELEA.KVL']), file.toString('latin1'));
      // Saved now: nothing is left to offer.
      assert.equal(await lesson.page.evaluate(
        () => localStorage.getItem('talmiro.unsaved-score-file')), null);
      await context.close();
    } finally {
      await cached.close();
    }
  });
});

describe('a browser killed in the middle of a lesson', () => {
  // A lesson in a browser of a profile of its own, killed with SIGKILL as it waits for the
  // answer to word `words + 1`: the profile, for a browser started again, and the score files
  // the program would have written.
  async function killedAfter(query, login, section, words) {
    const profile = mkdtempSync(join(tmpdir(), 'talmiro-profile-'));
    let killed = await launchChromium({ profile });
    try {
      const lesson = await LessonPage.open(killed, server.url + query);
      await lesson.logIn(login, section);
      await lesson.readIntroduction();
      for (let i = 1; i <= words; ++i) await answerWord(lesson, i, kAnswers[i - 1]);
      await lesson.waitAt(3, 11, `WORD NUMBER ${words + 1} `);
      await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
      // The page keeps what has been earned as the lesson waits for the next answer.
      await sleep(200);
      await lesson.page.evaluate(() => talmiroPage.snapshotStored?.());
      killed.process().kill('SIGKILL');
      await new Promise((resolve) => killed.process().once('exit', resolve));
      killed = null;
      lesson.actions.push('quit');
      return { profile, native: nativeScoreFiles(lesson.actions) };
    } catch (error) {
      await killed?.close();
      rmSync(profile, { recursive: true, force: true });
      throw error;
    }
  }

  test('SIGKILL after word 5, the same profile again: the file of five words is offered',
       async () => {
    const { profile, native } = await killedAfter('?pause-unit=0', 'MIA', 'OPF', 5);
    let again;
    try {
      again = await launchChromium({ profile });
      const next = await LessonPage.open(again, server.url + '?pause-unit=0');
      await waitForNotice(next, /!FMIA\.KVL was not saved/);
      await pressCtrlS(next);
      const file = await next.download('!FMIA.KVL');
      assert.ok(file.equals(native['!FMIA.KVL']), file.toString('latin1'));
    } finally {
      await again?.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });

  test('SIGKILL after word 2 with a class server: the next page sends the file with its replies',
       async () => {
    resetServer();
    const { profile, native } = await killedAfter('?pause-unit=0&class=7B', 'NOA', 'OPA', 2);
    let again;
    try {
      again = await launchChromium({ profile });
      const next = await LessonPage.open(again, server.url + '?pause-unit=0&class=7B');
      await waitForNotice(next, /!ANOA\.KVL, kept when the lesson was last closed, has been sent/);
      const [stored] = server.stored();
      assert.ok(stored.bytes.equals(native['!ANOA.KVL']), stored.bytes.toString('latin1'));
      // Kept while the lesson went on: its replies so far, and an ending nobody saw.
      assert.match(stored.details, /^ending: unknown$/m, stored.details);
      assert.match(stored.details, /^started: /m, stored.details);
      assert.deepEqual(stored.details.match(/^word: \d+/gm), ['word: 1', 'word: 2', 'word: 3'],
                       stored.details);
    } finally {
      await again?.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });
});

describe('a second page of the lesson in the same browser', () => {
  test('it offers nothing of a lesson still going on in the first', async () => {
    const context = await browser.createBrowserContext();
    const first = await LessonPage.open(context, server.url + '?pause-unit=0');
    await first.logIn('RUT', 'OPA');
    await first.readIntroduction();
    await answerWord(first, 1, kAnswers[0]);
    await first.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    await sleep(200);
    await first.page.evaluate(() => talmiroPage.snapshotStored?.());
    const second = await LessonPage.open(context, server.url + '?pause-unit=0');
    await second.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    await sleep(800);
    assert.equal(await shown(second, 'notice'), false, await noticeText(second));
    await context.close();
  });
});

describe('the keys the page leaves to the browser', () => {
  async function chord(lesson, modifier, key) {
    await lesson.page.keyboard.down(modifier);
    await lesson.page.keyboard.press(key);
    await lesson.page.keyboard.up(modifier);
  }

  test('Ctrl with a letter, a digit, - or = never reaches the lesson', async () => {
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0');
    await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    await lesson.key('T');
    await lesson.waitAt(10, 2, 'WRITE YOUR LOGIN NAME, PLEASE.');
    await lesson.page.keyboard.type('AB');
    // Each would act as a control character: rub out, clear the screen, end the line, ...
    for (const key of ['KeyH', 'KeyL', 'KeyM', 'KeyJ', 'Minus', 'Equal', 'Digit0',
                       'NumpadSubtract', 'NumpadAdd']) {
      await chord(lesson, 'Control', key);
    }
    await lesson.page.keyboard.type('C');
    const screen = await lesson.waitAt(13, 1, '? ABC');
    assert.equal(LessonPage.textAt(screen, 13, 1, 7), '? ABC  ');
    assert.equal(LessonPage.textAt(screen, 10, 2, 30), 'WRITE YOUR LOGIN NAME, PLEASE.');
    await lesson.page.close();
  });

  test('Ctrl+- at SAYING, then the right answer: scored right', async () => {
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0');
    await lesson.logIn('NED', 'OPA');
    await lesson.readIntroduction();
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    await chord(lesson, 'Control', 'Minus');
    await answerWord(lesson, 1, kAnswers[0]);
    await lesson.waitAt(3, 11, 'WORD NUMBER 2 ');
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    await lesson.f10();
    await lesson.line('');
    const file = await lesson.download('!ANED.KVL');
    assert.doesNotMatch(file.toString('latin1'), /WRONG/);
    assert.ok(file.equals(nativeScoreFiles(lesson.actions)['!ANED.KVL']),
              file.toString('latin1'));
    await lesson.page.close();
  });

  test('Alt+Enter switches full screen, as in the window, and types nothing', async () => {
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0');
    await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    await lesson.key('T');
    await lesson.waitAt(10, 2, 'WRITE YOUR LOGIN NAME, PLEASE.');
    await lesson.page.keyboard.type('A');
    await chord(lesson, 'Alt', 'Enter');
    await lesson.waitFor(() => lesson.page.evaluate(() => document.fullscreenElement !== null),
                         'the whole screen');
    await chord(lesson, 'Alt', 'Enter');
    await lesson.waitFor(() => lesson.page.evaluate(() => document.fullscreenElement === null),
                         'the window again');
    await lesson.page.keyboard.type('B');
    const screen = await lesson.waitAt(13, 1, '? AB');
    assert.equal(LessonPage.textAt(screen, 13, 1, 6), '? AB  ');
    await lesson.page.close();
  });
});

describe('the page around the lesson', () => {
  test('served under a path of its own, with a class code: the file is uploaded', async () => {
    const sub = await startPageServer(kPage, { base: '/talmiro/' });
    try {
      const lesson = await LessonPage.open(browser, sub.url + '?pause-unit=0&class=7B');
      await lesson.logIn('OLA', 'OPB');
      await lesson.readIntroduction();
      await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
      await lesson.f10();
      await lesson.line('');
      await lesson.waitFor(async () => sub.stored().length === 1, 'the upload');
      assert.deepEqual(sub.started, ['7B']);
      assert.deepEqual(sub.loggedIn, ['OLA OPB']);
      assert.ok(sub.stored()[0].bytes.equals(nativeScoreFiles(lesson.actions)['!BOLA.KVL']));
      await waitForNotice(lesson, /sent to the teacher/);
      await lesson.page.close();
    } finally {
      await sub.close();
    }
  });

  test('parameters the page does not know: the lesson runs, a notice for a likely typo',
       async () => {
    const context = await browser.createBrowserContext();
    for (const [query, notice] of [
      ['?utm_source=newsletter&utm_medium=email', null],
      ['?pause_unit=0', new RegExp("'pause_unit', which it does not know: is it pause-unit\\? " +
                                   '\\(the options are pause-unit, credit, capitals, speech, class and words\\)')],
      ['?capital', /'capital', which it does not know: is it capitals\?/],
    ]) {
      const lesson = await LessonPage.open(context, server.url + query);
      await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
      assert.equal(await lesson.state(), 'running', query);
      if (notice) {
        await waitForNotice(lesson, notice);
      } else {
        await sleep(200);
        assert.equal(await shown(lesson, 'notice'), false, query);
      }
      await lesson.page.close();
    }
    await context.close();
  });

  test('a class code the server refuses is said at once, before the lesson', async () => {
    resetServer();
    server.classCodes = ['new'];
    const context = await browser.createBrowserContext();
    const lesson = await LessonPage.open(context, server.url + '?pause-unit=0&class=old');
    await lesson.waitFor(() => shown(lesson, 'class-refused'), 'the refusal');
    assert.equal(await lesson.page.$eval('#class-refused', (p) => p.textContent),
                 'This class link is no longer valid: ask the teacher for the new one.');
    // It stays while the lesson goes on (whose file is then offered as a download).
    await lesson.logIn('QUIN', 'OPD');
    await lesson.waitAt(21, 1, 'PRESS <RETURN> TO CONTINUE ...');
    assert.equal(await shown(lesson, 'class-refused'), true);
    // The right code: no word of it.
    const good = await LessonPage.open(context, server.url + '?pause-unit=0&class=new');
    await good.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    await good.waitFor(async () => server.started.length === 2, 'the start');
    await sleep(200);
    assert.equal(await shown(good, 'class-refused'), false);
    await context.close();
    resetServer();
  });

  test('F10 during a reply says under the picture that it waits for Return', async () => {
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0');
    await lesson.logIn('PIA', 'OPC');
    await lesson.readIntroduction();
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    await lesson.page.keyboard.type('2');
    const before = await lesson.waitAt(20, 1, '? 2');
    await lesson.f10();
    await lesson.waitFor(() => shown(lesson, 'hotkey-line'), 'the line under the picture');
    assert.equal(await lesson.page.$eval('#hotkey-line', (p) => p.textContent),
                 'F10: the teacher\'s menu follows after Return');
    assert.equal(await lesson.screen(), before);
    await lesson.line('');
    await lesson.download('!CPIA.KVL');
    assert.equal(await shown(lesson, 'hotkey-line'), false);
    // The hotkey has fired: in the menu's reply F10 does nothing more, and says nothing.
    await declineSki(lesson);
    await lesson.waitAt(5, 1, 'TEACHER\'S MENU');
    await lesson.f10();
    await sleep(300);
    assert.equal(await shown(lesson, 'hotkey-line'), false);
    await lesson.page.close();
  });
});
