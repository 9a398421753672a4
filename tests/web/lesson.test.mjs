// The lesson in a web browser, in Debian's headless Chromium: whole runs typed key by key, the
// score file compared byte for byte with the one the installed program writes for the same
// keys, the class server's uploads, the closing of a page, and a bad option in the address.
//
// Needs TALMIRO_PAGE_DIR (the built page) and NATIVE_SCORE_FILE (the native helper).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from './browser.mjs';
import { LessonPage, answerWord, declineSki, kAnswers, nativeScoreFiles, sleep, waitForEnd }
  from './lesson_driver.mjs';
import { startPageServer } from './page_server.mjs';

let browser;
let server;

before(async () => {
  browser = await launchChromium();
  server = await startPageServer(process.env.TALMIRO_PAGE_DIR);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

describe('the lesson in Chromium', () => {
  test('a whole lesson: the score file is the installed program\'s, byte for byte', async () => {
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0');
    await lesson.waitAt(5, 4, 'TALMIRO');
    assert.equal(await lesson.page.title(), 'TALMIRO');
    await lesson.logIn('ANNA', 'OPC');
    await lesson.readIntroduction();
    for (let i = 1; i <= 48; ++i) {
      const wrong = { 3: 'a0', 5: 'b4' }[i];
      await answerWord(lesson, i, kAnswers[i - 1], wrong);
    }
    await declineSki(lesson);
    const file = await lesson.download('!CANNA.KVL');
    // Declining again, the scores being saved, leads to the teacher's menu.
    await declineSki(lesson);
    await lesson.waitAt(5, 1, 'TEACHER\'S MENU');
    await lesson.line('4');
    await lesson.waitAt(5, 1, 'TEACHER\'S MENU');
    await lesson.line('1');
    const end = await waitForEnd(lesson);
    assert.equal(end.status, 0);
    assert.ok(end.shown);
    assert.equal(end.text, 'The lesson has ended.');

    const native = nativeScoreFiles(lesson.actions);
    assert.deepEqual(Object.keys(native), ['!CANNA.KVL']);
    assert.ok(file.equals(native['!CANNA.KVL']),
              `the page's file differs:\n${file.toString('latin1')}\n---\n` +
              native['!CANNA.KVL'].toString('latin1'));

    // "Start again" runs a new lesson from its title screen.
    await Promise.all([lesson.page.waitForNavigation(), lesson.page.click('#start-again')]);
    await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    assert.deepEqual(lesson.errors, []);
    await lesson.page.close();
  });

  test('F10 during a word, the teacher\'s menu, a restart and F10 again', async () => {
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0');
    await lesson.logIn('BOB', 'OPA');
    await lesson.readIntroduction();
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    // Typed and rubbed out again: the browser keeps Backspace to itself no more.
    await lesson.page.keyboard.type('12');
    await lesson.page.keyboard.press('Backspace');
    await lesson.page.keyboard.press('Backspace');
    // F10 during a line input is honoured once the line is ended.
    await lesson.f10('Shift');
    await lesson.line('');
    const first = await lesson.download('!ABOB.KVL');
    await declineSki(lesson);
    await lesson.waitAt(5, 1, 'TEACHER\'S MENU');
    await lesson.line('3');
    // The restart: a new run from the title screen, its hotkey armed again.
    await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    await lesson.f10();
    const second = await lesson.download('!.KVL');
    await declineSki(lesson);
    await lesson.waitAt(5, 1, 'TEACHER\'S MENU');
    await lesson.line('1');
    assert.equal((await waitForEnd(lesson)).status, 0);

    const native = nativeScoreFiles(lesson.actions);
    assert.ok(first.equals(native['!ABOB.KVL']), first.toString('latin1'));
    assert.ok(second.equals(native['!.KVL']), second.toString('latin1'));
    await lesson.page.close();
  });

  test('the picture is crisp, 4:3 and centred; F11 shows it on the whole screen', async () => {
    const lesson = await LessonPage.open(browser, server.url);
    await lesson.page.setViewport({ width: 1000, height: 600 });
    await lesson.waitAt(5, 4, 'TALMIRO');
    const place = () => lesson.page.$eval('#screen', (c) => {
      const box = c.getBoundingClientRect();
      return { x: box.x, y: box.y, width: box.width, height: box.height,
               rendering: getComputedStyle(c).imageRendering };
    });
    // The page lays the picture out on its resize event, which comes after the new viewport:
    // wait for that layout, then compare it whole.
    const placedAs = async (want) => {
      await lesson.waitFor(async () => (await place()).width === want.width,
                           `the picture ${want.width} wide`, 5000).catch(() => {});
      assert.deepEqual(await place(), want);
    };
    await placedAs({ x: 100, y: 0, width: 800, height: 600, rendering: 'pixelated' });
    await lesson.page.setViewport({ width: 640, height: 900 });
    await placedAs({ x: 0, y: 210, width: 640, height: 480, rendering: 'pixelated' });
    // The title screen's pixels in the four colours: blue around the grey title.
    const colours = await lesson.page.$eval('#screen', (c) => {
      const data = c.getContext('2d').getImageData(0, 0, 320, 200).data;
      const seen = new Set();
      for (let i = 0; i < data.length; i += 4) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return [...seen].sort((a, b) => a - b);
    });
    assert.deepEqual(colours, [0x0000AA, 0xAAAAAA]);

    await lesson.page.keyboard.press('F11');
    await lesson.waitFor(() => lesson.page.evaluate(() => document.fullscreenElement !== null),
                         'the whole screen');
    await lesson.page.keyboard.press('F11');
    await lesson.waitFor(() => lesson.page.evaluate(() => document.fullscreenElement === null),
                         'the window again');
    // F11 is the page's: the program never saw it, and still waits for its T.
    await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    // The button over the picture's corner goes while keys are typed, and comes with the mouse.
    const buttonShown = () => lesson.page.$eval('#toolbar', (t) => getComputedStyle(t).display !== 'none');
    assert.equal(await buttonShown(), false);
    await lesson.page.mouse.move(500, 300);
    assert.equal(await buttonShown(), true);
    await lesson.page.close();
  });

  test('the browser is kept from the program\'s keys, F10 in every state among them',
       async () => {
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0');
    await lesson.page.evaluate(() => {
      window.keptFromBrowser = [];
      // Listens after the page, so it sees whether the page kept the browser from the key.
      window.addEventListener('keydown', (event) => {
        if (!['Shift', 'Control', 'Alt'].includes(event.key)) {
          window.keptFromBrowser.push(`${event.key}:${event.defaultPrevented}`);
        }
      });
    });
    await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    for (const combination of [['F10'], ['Shift', 'F10'], ['Control', 'F10'], ['Alt', 'F10'],
                               ['Backspace'], ['ArrowLeft'], ['Tab'], [' '], ['F5'],
                               ['Control', 'KeyT'], ['F12']]) {
      const key = combination.pop();
      for (const modifier of combination) await lesson.page.keyboard.down(modifier);
      await lesson.page.keyboard.press(key);
      for (const modifier of combination) await lesson.page.keyboard.up(modifier);
    }
    assert.deepEqual(await lesson.page.evaluate(() => window.keptFromBrowser),
                     ['F10:true', 'F10:true', 'F10:true', 'F10:true', 'Backspace:true',
                      'ArrowLeft:true', 'Tab:true', ' :true', 'F5:true', 't:false', 'F12:false']);
    await lesson.page.close();
  });

  test('the bell: 800 Hz for a quarter of a second, one bell queued after the other',
       async () => {
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0');
    await lesson.page.evaluate(() => {
      window.tones = [];
      window.audioContexts = 0;
      const create = AudioContext.prototype.createOscillator;
      AudioContext.prototype.createOscillator = function () {
        const oscillator = create.call(this);
        const start = oscillator.start.bind(oscillator);
        const stop = oscillator.stop.bind(oscillator);
        const tone = {};
        oscillator.start = (at) => { tone.hz = oscillator.frequency.value; tone.start = at; start(at); };
        oscillator.stop = (at) => { tone.stop = at; stop(at); };
        window.tones.push(tone);
        return oscillator;
      };
    });
    await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    await lesson.page.keyboard.press('T');
    await lesson.waitAt(10, 2, 'WRITE YOUR LOGIN NAME, PLEASE.');
    // An empty login name rings the bell, each time.
    await lesson.page.keyboard.press('Enter');
    await lesson.page.keyboard.press('Enter');
    await lesson.waitFor(() => lesson.page.evaluate(() => window.tones.length === 2), 'two bells');
    const tones = await lesson.page.evaluate(() => window.tones);
    for (const tone of tones) {
      assert.equal(tone.hz, 800);
      assert.equal(Math.round((tone.stop - tone.start) * 1000), 250);
    }
    // The second waits for the first and the gap after it.
    assert.ok(tones[1].start >= tones[0].stop + 0.05, JSON.stringify(tones));
    await lesson.page.close();
  });

  test('letters outside ASCII are typed in the PC character set, into the score file too',
       async () => {
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0');
    await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    await lesson.key('T');
    await lesson.waitAt(10, 2, 'WRITE YOUR LOGIN NAME, PLEASE.');
    // A French keyboard's é and a Swedish one's Å; the euro sign is not in the PC set.
    await lesson.layoutKey('é', 'Digit2');
    await lesson.layoutKey('Å', 'BracketLeft');
    await lesson.layoutKey('€', 'KeyE');
    await lesson.layoutKey('x', 'KeyX');
    lesson.actions.push('pc:130', 'pc:143', 'key:x');
    const screen = await lesson.waitAt(13, 1, '? éÅx');
    assert.equal(LessonPage.textAt(screen, 13, 1, 6), '? éÅx ');
    await lesson.line('');
    await lesson.waitAt(10, 2, 'WRITE YOUR SECTION  1  (OPA, OPB ...)');
    await lesson.line('OPC');
    await lesson.waitAt(21, 1, 'PRESS <RETURN> TO CONTINUE ...');
    await lesson.f10();
    await lesson.line('');
    // The download is named as a desktop shows the name, in UTF-8.
    const file = await lesson.download('!CéÅX.KVL');
    const native = Object.values(nativeScoreFiles(lesson.actions));
    assert.equal(native.length, 1);
    assert.ok(file.equals(native[0]), file.toString('latin1'));
    await lesson.page.close();
  });

  describe('with a class server', () => {
    test('the score file goes to the server, and the start is told', async () => {
      server.scoresStatus = 200;
      server.scores.length = 0;
      server.started.length = 0;
      const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0&class=7B%20north');
      await lesson.logIn('CARLA', 'OPD');
      await lesson.readIntroduction();
      await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
      await lesson.f10();
      await lesson.line('');
      await lesson.waitFor(async () => server.scores.length === 1, 'the upload');
      assert.deepEqual(server.started, ['7B north']);
      const upload = server.scores[0];
      assert.equal(upload.classCode, '7B north');
      assert.equal(upload.contentType, 'application/octet-stream');
      const native = nativeScoreFiles(lesson.actions);
      assert.ok(upload.bytes.equals(native['!DCARLA.KVL']), upload.bytes.toString('latin1'));
      await sleep(300);
      assert.deepEqual(await lesson.page.evaluate(() => document.querySelectorAll('a').length), 0);
      await lesson.page.close();
    });

    test('a server that does not take the file: it is offered as a download instead', async () => {
      server.scoresStatus = 503;
      server.scoresReason = 'the server is stopping: send the file again in a moment\n';
      server.scores.length = 0;
      const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0&class=7B');
      await lesson.logIn('DAN', 'OPE');
      await lesson.readIntroduction();
      await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
      await lesson.f10();
      await lesson.line('');
      const file = await lesson.download('!EDAN.KVL');
      assert.equal(server.scores.length, 1);
      assert.ok(file.equals(server.scores[0].bytes));
      const notice = await lesson.page.$eval('#notice-text', (n) => n.textContent);
      // The server's reason, as a sentence, for the student to pass on.
      assert.match(notice, new RegExp('did not take the scores \\(503\\)\\. The server is ' +
                                      'stopping: send the file again in a moment\\. .*saved ' +
                                      'as a download'));
      server.scoresStatus = 200;
      server.scoresReason = '';
      await lesson.page.close();
    });

    test('a page closed after the login sends the scores it owes', async () => {
      server.scores.length = 0;
      const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0&class=7C');
      await lesson.logIn('EVA', 'OPB');
      await lesson.waitAt(21, 1, 'PRESS <RETURN> TO CONTINUE ...');
      await lesson.page.close();
      await lesson.waitFor(async () => server.scores.length === 1, 'the beacon');
      lesson.actions.push('quit');
      const native = nativeScoreFiles(lesson.actions);
      assert.equal(server.scores[0].classCode, '7C');
      assert.ok(server.scores[0].bytes.equals(native['!BEVA.KVL']),
                server.scores[0].bytes.toString('latin1'));
    });
  });

  test('pages closed after the login without a class server: their files offered next time',
       async () => {
    // Two lessons closed one after the other, neither file saved in between: both are kept.
    // A storage of its own, which the other tests' closed pages leave alone.
    const context = await browser.createBrowserContext();
    const native = {};
    for (const [name, section] of [['FINN', 'OPF'], ['GUS', 'OPA']]) {
      const lesson = await LessonPage.open(context, server.url + '?pause-unit=0');
      await lesson.logIn(name, section);
      await lesson.waitAt(21, 1, 'PRESS <RETURN> TO CONTINUE ...');
      await lesson.page.close();
      lesson.actions.push('quit');
      Object.assign(native, nativeScoreFiles(lesson.actions));
    }

    const next = await LessonPage.open(context, server.url + '?pause-unit=0');
    await next.page.waitForSelector('#notice-button:not([hidden])');
    assert.match(await next.page.$eval('#notice-text', (n) => n.textContent),
                 /!FFINN\.KVL, !AGUS\.KVL were not saved/);
    await next.page.click('#notice-button');
    for (const name of ['!FFINN.KVL', '!AGUS.KVL']) {
      const file = await next.download(name);
      assert.ok(file.equals(native[name]), file.toString('latin1'));
    }
    // Offered once: the page after that has nothing to offer.
    await next.page.reload();
    await next.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    assert.equal(await next.page.$eval('#notice', (n) => n.hidden), true);
    await context.close();
  });

  test('a bad option in the address shows its line instead of the lesson', async () => {
    const cases = [
      ['?pause-unit=fast',
       'talmiro: pause-unit needs a whole number of microseconds from 0 to 1000000, not \'fast\''],
      ['?display=window', 'talmiro: \'display\' is an option of the installed program only'],
      ['?class=', 'talmiro: class needs the class\'s code, as the teacher gave it'],
      ['?class=%20', 'talmiro: class needs the class\'s code, as the teacher gave it'],
      ['?credit=%E2%8', 'talmiro: the page\'s address has a broken option \'credit=%E2%8\''],
    ];
    for (const [query, line] of cases) {
      const lesson = await LessonPage.open(browser, server.url + query);
      await lesson.waitFor(async () => (await lesson.state()) === 'option-error', query);
      assert.equal(await lesson.page.$eval('#option-error-line', (c) => c.textContent), line);
      assert.equal(await lesson.page.$eval('#option-error', (p) => p.hidden), false);
      await lesson.page.close();
    }
  });

  test('options from the address: the credit line in the PC character set, capitals',
       async () => {
    const lesson = await LessonPage.open(browser,
                                         server.url + '?credit=ROOM+12+%C3%A9t%C3%A9&capitals');
    const screen = await lesson.waitAt(9, 8, 'ROOM 12 été');
    assert.equal(LessonPage.textAt(screen, 9, 8, 12), 'ROOM 12 été ');
    // With capitals a small t starts the lesson, and the login name is typed in capitals.
    await lesson.page.keyboard.press('t');
    await lesson.waitAt(10, 2, 'WRITE YOUR LOGIN NAME, PLEASE.');
    await lesson.page.keyboard.type('anna');
    await lesson.waitAt(13, 1, '? ANNA');
    await lesson.page.close();
  });
});
