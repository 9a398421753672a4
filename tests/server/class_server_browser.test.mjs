// The lesson served by `talmiro serve` itself, in Debian's headless Chromium: a student's score
// file arrives in the score folder byte for byte as the installed program writes it, by the
// page's upload and by the beacon of a closing page, and the server's record of it holds the
// replies typed, when the lesson started and ended and how (F10, finished, the page closed),
// which the report shows; a wrong class code stores nothing; the report page with and without the
// teacher's code; a class with a roster, whose students pick their name (and give their PIN)
// instead of typing their login; the capitals a teacher sets on the class's page, which reach
// the page from any link of the class; a server that asks the page to come back later (503
// with Retry-After) gets the file again, and after a few such answers it is offered instead.
//
// Needs TALMIRO_PROGRAM (the program), TALMIRO_PAGE_DIR (the built page) and NATIVE_SCORE_FILE.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from '../web/browser.mjs';
import { LessonPage, answerWord, declineSki, kAnswers, kThreeWords, nativeScoreFiles, sleep,
         waitForEnd } from '../web/lesson_driver.mjs';

let browser;
let server;

async function freePort() {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The program's class server on a free loopback port over a fresh score folder; its start-up
// lines give the students' address and the teacher's code.
async function startClassServer(...options) {
  return startClassServerOn(mkdtempSync(join(tmpdir(), 'talmiro-class-')), await freePort(),
                            ...options);
}

// The same over a given folder and port: a server started again.
async function startClassServerOn(folder, port, ...options) {
  const child = spawn(process.env.TALMIRO_PROGRAM,
                      ['serve', `--port=${port}`, '--bind=127.0.0.1', `--scores=${folder}`,
                       `--web-root=${process.env.TALMIRO_PAGE_DIR}`, ...options],
                      // A data folder of the score folder's own, kept across its restarts: the
                      // user's would carry one run's wrong class codes into the next.
                      { stdio: ['ignore', 'pipe', 'pipe'],
                        env: { ...process.env, XDG_DATA_HOME: folder + '-data' } });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const deadline = Date.now() + 10000;
  while (!output.includes('Ctrl+C')) {
    if (Date.now() > deadline || child.exitCode !== null) {
      throw new Error('the class server did not start:\n' + output);
    }
    await sleep(20);
  }
  const students = output.match(/Students open:\s+(\S+)/)[1];
  return {
    folder,
    child,
    students,
    classCode: new URL(students).searchParams.get('class'),
    port,
    base: `http://127.0.0.1:${port}`,
    teacherCode: output.match(/teacher's code: (\S+)/)[1],
    log: () => output,
    async file(name, timeoutMs = 15000) {
      const path = join(folder, name);
      const end = Date.now() + timeoutMs;
      while (!existsSync(path)) {
        if (Date.now() > end) {
          throw new Error(`no ${name} in the score folder; it holds: ${readdirSync(folder)}\n` +
                          output);
        }
        await sleep(20);
      }
      return readFileSync(path);
    },
    async stop({ keepFolder = false } = {}) {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((resolve) => child.once('exit', resolve));
      }
      if (!keepFolder) {
        rmSync(folder, { recursive: true, force: true });
        rmSync(folder + '-data', { recursive: true, force: true });
      }
    },
  };
}

before(async () => {
  browser = await launchChromium();
  server = await startClassServer();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The server takes only files dated near its own clock, so these pages keep the real clock: the
// stored file is the native helper's byte for byte except for line 1's date and time zones
// (bytes 14 to 41), and it carries today's date.
function assertSameApartFromTheSaveTime(stored, native) {
  const text = stored.toString('latin1');
  assert.ok(native, 'the native helper wrote no such file');
  assert.ok(stored.subarray(0, 14).equals(native.subarray(0, 14)), text);
  assert.ok(stored.subarray(42).equals(native.subarray(42)), text);
  const now = new Date();
  const today = [now.getMonth() + 1, now.getDate()].map((n) => String(n).padStart(2, '0'))
    .join('-') + '-' + now.getFullYear();
  assert.equal(text.substring(14, 24), today, text);
}

// The server's record of a stored file, once it is there.
async function recordOf(classServer, stored) {
  const digest = createHash('sha256').update(stored).digest('hex');
  return (await classServer.file(join('.talmiro', 'saves', digest + '.rec'))).toString();
}

// The record's "key: value" lines, by key (the word lines left out).
function recordLines(record) {
  return Object.fromEntries(record.split('\n').filter((l) => l.includes(': ') && !/^word: /.test(l))
    .map((l) => [l.slice(0, l.indexOf(': ')), l.slice(l.indexOf(': ') + 2)]));
}

// Rows of RFC 4180 text, each an object by the header's names.
function csvRows(text) {
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"';
        ++i;
      } else if (c === '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      row.push(cell);
      cell = '';
    } else if (c === '\r' && text[i + 1] === '\n') {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
      ++i;
    } else {
      cell += c;
    }
  }
  const [header, ...body] = rows;
  return body.map((cells) => Object.fromEntries(header.map((name, i) => [name, cells[i]])));
}

async function teacherCookie(classServer) {
  const signIn = await fetch(`${classServer.base}/report/sign-in`, {
    method: 'POST',
    body: new URLSearchParams({ code: classServer.teacherCode }),
    redirect: 'manual',
  });
  return signIn.headers.get('set-cookie').split(';')[0];
}

describe('the lesson served by the class server', () => {
  test('the score file arrives in the folder byte for byte', async () => {
    const lesson = await LessonPage.open(browser, server.students + '&pause-unit=0',
                                         { fixedClock: false });
    await lesson.logIn('CARLA', 'OPD');
    await lesson.readIntroduction();
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    await lesson.line('1');  // a wrong first answer, so the result log has a marker
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    await lesson.f10();
    await lesson.line('');
    const stored = await server.file('!DCARLA.KVL');
    const native = nativeScoreFiles(lesson.actions);
    assertSameApartFromTheSaveTime(stored, native['!DCARLA.KVL']);
    // The server's record of the lesson holds the reply typed: "1", wrong for SAYING, and the
    // word left unfinished by F10.
    const digest = createHash('sha256').update(stored).digest('hex');
    const record = (await server.file(join('.talmiro', 'saves', digest + '.rec'))).toString();
    assert.match(record, /^word: 1; affix: 1; class: ; finished: no; go on ms: -1$/m, record);
    await lesson.waitFor(async () => lesson.page.$eval('#notice-text', (n) => n.textContent)
      .then((text) => /sent to the teacher/.test(text)).catch(() => false), 'the notice');
    assert.match(server.log(), /a lesson started at 127\.0\.0\.1/);
    assert.match(server.log(), /CARLA \(OPD\) logged in at 127\.0\.0\.1/);
    assert.match(server.log(), /received !DCARLA\.KVL from 127\.0\.0\.1/);
    assert.deepEqual(lesson.errors, []);
    // Served isolated, so that the page has the finer clock for its short pauses.
    assert.equal(await lesson.page.evaluate(() => crossOriginIsolated), true);
    await lesson.page.close();
  });

  test('a page closed after the login sends its file with a beacon', async () => {
    const lesson = await LessonPage.open(browser, server.students + '&pause-unit=0',
                                         { fixedClock: false });
    await lesson.logIn('EVA', 'OPB');
    await lesson.waitAt(21, 1, 'PRESS <RETURN> TO CONTINUE ...');
    await lesson.page.close();
    const stored = await server.file('!BEVA.KVL');
    lesson.actions.push('quit');
    const native = nativeScoreFiles(lesson.actions);
    assertSameApartFromTheSaveTime(stored, native['!BEVA.KVL']);
    const record = await recordOf(server, stored);
    assert.match(record, /^ending: page closed$/m, record);
    assert.match(record, /^started: \S+$/m, record);
  });

  test('with a wrong class code nothing is stored and the file is offered instead', async () => {
    const before = readdirSync(server.folder).sort();
    const lesson = await LessonPage.open(browser, `${server.base}/?pause-unit=0&class=wrongcode`);
    await lesson.logIn('DAN', 'OPE');
    await lesson.readIntroduction();
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    await lesson.f10();
    await lesson.line('');
    const offered = await lesson.download('!EDAN.KVL');
    assert.ok(offered.length > 0);
    assert.deepEqual(readdirSync(server.folder).sort(), before);
    assert.match(server.log(), /403 wrong class code/);
    await lesson.page.close();
  });
});

describe('the report page', () => {
  test('without the teacher\'s code it shows no one\'s results', async () => {
    const page = await browser.newPage();
    await page.goto(`${server.base}/report`);
    const text = await page.$eval('body', (b) => b.innerText);
    assert.match(text, /teacher's code/);
    assert.doesNotMatch(text, /CARLA/);
    const csv = await page.goto(`${server.base}/report/class-students.csv`);
    assert.equal(csv.status(), 403);
    assert.doesNotMatch(await csv.text(), /CARLA/);
    await page.goto(`${server.base}/report/`);
    await page.type('#code', 'not-the-code');
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    assert.match(await page.$eval('body', (b) => b.innerText), /not the teacher's code/);
    await page.close();
  });

  test('with the teacher\'s code it shows the class, and the session is out of scripts\' reach',
       async () => {
    await sleep(1100);  // the wait that follows the wrong try above
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await page.goto(`${server.base}/report/`);
    await page.type('#code', server.teacherCode);
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    const text = await page.$eval('body', (b) => b.innerText);
    assert.equal(new URL(page.url()).pathname, '/report/', text);
    assert.match(text, /CARLA/);
    assert.match(text, /class-students\.csv/);
    assert.equal(await page.evaluate(() => document.cookie), '');
    const [session] = (await page.cookies()).filter((c) => c.name === 'talmiro_teacher');
    assert.equal(session.httpOnly, true);
    assert.equal(session.sameSite, 'Strict');
    // The browser takes the CSV file as a download; its content is read with the same cookie.
    const csv = await fetch(`${server.base}/report/class-students.csv`,
                            { headers: { Cookie: `talmiro_teacher=${session.value}` } });
    assert.equal(csv.status, 200);
    assert.match(await csv.text(), /CARLA/);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('a class taught from a teacher\'s word list', () => {
  test('the page takes the served list and its upload is kept under that list', async () => {
    const listFolder = mkdtempSync(join(tmpdir(), 'talmiro-list-'));
    const list = join(listFolder, 'three.csv');
    writeFileSync(list, kThreeWords);
    const listed = await startClassServer(`--words=${list}`);
    try {
      const lesson = await LessonPage.open(browser, listed.students + '&pause-unit=0',
                                           { fixedClock: false });
      await lesson.logIn('LENA', 'OPC');
      await lesson.readIntroduction();
      await lesson.waitAt(5, 15, 'KINDNESS');
      await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
      await lesson.f10();
      await lesson.line('');
      await listed.file('!CLENA.KVL');
      // The upload named the list it was taught from; an unnamed one would be the built-in list.
      const saves = join(listed.folder, '.talmiro', 'saves');
      const deadline = Date.now() + 10000;
      while (!existsSync(saves) || readdirSync(saves).length === 0) {
        if (Date.now() > deadline) throw new Error('no save record:\n' + listed.log());
        await sleep(20);
      }
      const record = readFileSync(join(saves, readdirSync(saves)[0]), 'utf8');
      assert.match(record, /^list built in: no$/m, record);
      assert.doesNotMatch(listed.log(), /refused/);
      await lesson.page.close();
    } finally {
      await listed.stop();
      rmSync(listFolder, { recursive: true, force: true });
    }
  });

  test('a lesson begun before the server starts again with another list hands in its file',
       async () => {
    const listFolder = mkdtempSync(join(tmpdir(), 'talmiro-list-'));
    const three = join(listFolder, 'three.csv');
    const other = join(listFolder, 'other.csv');
    writeFileSync(three, kThreeWords);
    writeFileSync(other, 'word,root,affix,affix kind,word class,second class,hint\r\n' +
                         'UNDO,DO,UN,prefix,verb,,UN on a verb: undo it.\r\n');
    let first = await startClassServer(`--words=${three}`);
    let again;
    try {
      const lesson = await LessonPage.open(browser, first.students + '&pause-unit=0',
                                           { fixedClock: false });
      await lesson.logIn('MIRA', 'OPC');
      await lesson.readIntroduction();
      await lesson.waitAt(5, 15, 'KINDNESS');
      await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
      await first.stop({ keepFolder: true });
      // The same folder keeps the class code, so the page's address still holds.
      again = await startClassServerOn(first.folder, first.port, `--words=${other}`);
      assert.equal(again.students, first.students);
      await lesson.f10();
      await lesson.line('');
      const stored = await again.file('!CMIRA.KVL');
      assertSameApartFromTheSaveTime(stored, nativeScoreFiles(lesson.actions,
                                                              { words: three })['!CMIRA.KVL']);
      const saves = join(again.folder, '.talmiro', 'saves');
      const deadline = Date.now() + 10000;
      while (!existsSync(saves) || readdirSync(saves).length === 0) {
        if (Date.now() > deadline) throw new Error('no save record:\n' + again.log());
        await sleep(20);
      }
      const record = readFileSync(join(saves, readdirSync(saves)[0]), 'utf8');
      const digest = createHash('sha256').update(kThreeWords).digest('hex');
      assert.match(record, new RegExp(`^list digest: sha256:${digest}$`, 'm'), record);
      assert.match(record, /^list built in: no$/m, record);
      assert.doesNotMatch(again.log(), /refused/);
      await lesson.page.close();
    } finally {
      await again?.stop();
      await first.stop();
      rmSync(listFolder, { recursive: true, force: true });
    }
  });
});

describe('how a lesson ended, and when, in the server\'s record and in its report', () => {
  test('F10 at word 2 and a whole lesson: each record has its ending and its times in order',
       async () => {
    const room = await startClassServer();
    try {
      const begun = Date.now();
      // The F10 in a time zone half an hour off the hour, which the record's times must carry.
      const early = await LessonPage.open(browser, room.students + '&pause-unit=0',
                                          { fixedClock: false, timezone: 'Asia/Kolkata' });
      await early.logIn('KIRA', 'OPC');
      await early.readIntroduction();
      await answerWord(early, 1, kAnswers[0]);
      await early.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
      await early.f10();
      await early.line('');
      const stopped = await room.file('!CKIRA.KVL');

      const whole = await LessonPage.open(browser, room.students + '&pause-unit=0',
                                          { fixedClock: false });
      await whole.logIn('LARS', 'OPC');
      await whole.readIntroduction();
      for (let i = 1; i <= kAnswers.length; ++i) await answerWord(whole, i, kAnswers[i - 1]);
      await declineSki(whole);
      await declineSki(whole);
      await whole.waitAt(5, 1, 'TEACHER\'S MENU');
      await whole.line('1');
      await waitForEnd(whole);
      const finished = await room.file('!CLARS.KVL');
      const done = Date.now();

      const cases = [
        { stored: stopped, ending: 'hotkey', words: 2, zone: /\+05:30$/ },
        { stored: finished, ending: 'finished', words: 48, zone: /[+-]\d\d:\d\d$/ },
      ];
      for (const c of cases) {
        const record = await recordOf(room, c.stored);
        const lines = recordLines(record);
        assert.equal(lines.ending, c.ending, record);
        assert.equal(lines.display, 'browser', record);
        assert.equal(record.match(/^word: /gm).length, c.words, record);
        // The lesson's times in the browser's zone; the arrival in the server's.
        for (const key of ['started', 'ended']) assert.match(lines[key], c.zone, record);
        assert.match(lines.arrived, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/, record);
        // The browser's clock is the machine's here: the lesson's times lie within the test's,
        // in order, and the server's arrival after the end (to the second).
        const [started, ended, arrived] =
            ['started', 'ended', 'arrived'].map((key) => Date.parse(lines[key]));
        assert.ok(begun - 1000 <= started && started <= ended && ended <= arrived + 1000 &&
                  arrived <= done + 1000, record);
      }

      // The report says so, in the CSV file and on the page.
      const cookie = await teacherCookie(room);
      const csv = await fetch(`${room.base}/report/class-students.csv`,
                              { headers: { Cookie: cookie } });
      assert.equal(csv.status, 200);
      const rows = Object.fromEntries(csvRows(await csv.text()).map((r) => [r.Student, r]));
      assert.equal(rows.KIRA.Ending, 'F10');
      assert.equal(rows.KIRA.Unfinished, 'stopped at word 2 of 48, F10');
      assert.equal(rows.LARS.Ending, 'finished');
      assert.equal(rows.LARS.Unfinished, '');
      const page = await fetch(`${room.base}/report/`, { headers: { Cookie: cookie } });
      const html = await page.text();
      assert.match(html, /stopped at word 2 of 48, F10/);
      assert.doesNotMatch(html, /ending not recorded/);
      await early.page.close();
      await whole.page.close();
    } finally {
      await room.stop();
    }
  });
});

// The teacher's import as the roster pages take it: signed in, the file checked, then applied.
async function importRoster(classServer, csv) {
  const signIn = await fetch(`${classServer.base}/report/sign-in`, {
    method: 'POST',
    body: new URLSearchParams({ code: classServer.teacherCode }),
    redirect: 'manual',
  });
  const cookie = signIn.headers.get('set-cookie').split(';')[0];
  const form = new FormData();
  form.append('roster', new Blob([csv], { type: 'text/csv' }), 'class.csv');
  const checked = await fetch(`${classServer.base}/report/roster`,
                              { method: 'POST', headers: { Cookie: cookie }, body: form });
  const page = await checked.text();
  assert.equal(checked.status, 200, page);
  const field = (name) => page.match(new RegExp(`name="${name}" value="([^"]*)"`))[1];
  const applied = await fetch(`${classServer.base}/report/roster/apply`, {
    method: 'POST',
    headers: { Cookie: cookie },
    body: new URLSearchParams({
      file: field('file'),
      roster: field('roster'),
      content: field('content'),
    }),
  });
  assert.equal(applied.status, 200, await applied.text());
}

describe('a class with a roster', () => {
  let rostered;
  before(async () => {
    rostered = await startClassServer();
    await importRoster(rostered, 'display name,login name,section,pin\r\n' +
                                 'Maria Lopez,MARIA,OPA,4821\r\n' +
                                 'Tom Ng,TOM,OPC,\r\n');
  });
  after(async () => { await rostered?.stop(); });

  // The lesson after the pick: the title screen's key, then the login the page types; the
  // native helper is given the same login as typed.
  async function lessonAfterThePick(lesson, login, section) {
    await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    await lesson.key('T');
    lesson.actions.push('line:' + login, 'line:' + section);
    await lesson.readIntroduction();
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    await lesson.f10();
    await lesson.line('');
  }

  async function namesShown(lesson) {
    await lesson.waitFor(() => lesson.page.$eval('#names', (n) => !n.hidden).catch(() => false),
                         'the list of names');
  }

  test('a student picks their name and the score file is the one that login gives',
       async () => {
    const lesson = await LessonPage.open(browser, rostered.students + '&pause-unit=0',
                                         { fixedClock: false });
    await namesShown(lesson);
    // Buttons a screen reader names, and the keyboard reaches: the first has the focus.
    const tree = await lesson.page.accessibility.snapshot({ interestingOnly: true });
    const buttons = [];
    const walk = (node) => {
      if (node.role === 'button') buttons.push(node.name);
      for (const child of node.children || []) walk(child);
    };
    walk(tree);
    assert.ok(buttons.includes('Maria Lopez') && buttons.includes('Tom Ng'), String(buttons));
    assert.equal(await lesson.page.evaluate(() => document.activeElement.textContent),
                 'Maria Lopez');
    await lesson.page.keyboard.press('Tab');
    await lesson.page.keyboard.press('Enter');
    await lesson.waitFor(() => lesson.page.$eval('#names', (n) => n.hidden), 'the pick');
    await lessonAfterThePick(lesson, 'TOM', 'OPC');
    const stored = await rostered.file('!CTOM.KVL');
    assertSameApartFromTheSaveTime(stored, nativeScoreFiles(lesson.actions)['!CTOM.KVL']);
    assert.match(rostered.log(), /TOM \(OPC\) logged in at 127\.0\.0\.1/);
    assert.deepEqual(lesson.errors, []);
    await lesson.page.close();
  });

  test('a wrong PIN is refused and said; the right one lets the lesson send its file',
       async () => {
    const lesson = await LessonPage.open(browser, rostered.students + '&pause-unit=0',
                                         { fixedClock: false });
    await namesShown(lesson);
    await lesson.page.keyboard.press('Enter');  // Maria Lopez
    await lesson.waitFor(() => lesson.page.$eval('#pin-form', (f) => !f.hidden), 'the PIN field');
    await lesson.page.keyboard.type('1111');
    await lesson.page.keyboard.press('Enter');
    await lesson.waitFor(() => lesson.page.$eval('#pin-error', (e) => !e.hidden), 'the refusal');
    assert.match(await lesson.page.$eval('#pin-error', (e) => e.textContent),
                 /That is not your PIN, Maria Lopez/);
    assert.equal(await lesson.page.$eval('#names', (n) => n.hidden), false);
    await lesson.page.keyboard.type('4821');
    await lesson.page.keyboard.press('Enter');
    await lesson.waitFor(() => lesson.page.$eval('#names', (n) => n.hidden), 'the pick');
    await lessonAfterThePick(lesson, 'MARIA', 'OPA');
    const stored = await rostered.file('!AMARIA.KVL');
    assertSameApartFromTheSaveTime(stored, nativeScoreFiles(lesson.actions)['!AMARIA.KVL']);
    assert.match(rostered.log(), /refused POST \/api\/roster from 127\.0\.0\.1: 403 that is not the PIN of MARIA/);
    await lesson.page.close();
  });
});

describe('a class whose small letters are taken as capitals', () => {
  test('the setting comes in the class\'s address, is applied, and is shown nowhere', async () => {
    const relaxed = await startClassServer('--capitals');
    try {
      assert.match(relaxed.students, /[?&]capitals(&|$)/);
      const lesson = await LessonPage.open(browser, relaxed.students + '&pause-unit=0',
                                           { fixedClock: false });
      await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
      await lesson.page.keyboard.press('t');
      await lesson.waitAt(10, 2, 'WRITE YOUR LOGIN NAME, PLEASE.');
      await lesson.page.keyboard.type('lena');
      await lesson.waitAt(13, 1, '? LENA');
      // No notice, no control, no word of it in what the page shows or reads out.
      const shown = await lesson.page.evaluate(() => document.body.innerText + '\n' +
                                                     document.body.textContent);
      assert.doesNotMatch(shown, /capital|caps/i);
      assert.equal(await lesson.page.$eval('#notice', (n) => n.hidden), true);
      assert.deepEqual(lesson.errors, []);
      await lesson.page.close();
    } finally {
      await relaxed.stop();
    }
  });
});

describe('a class whose capitals the teacher sets on the class\'s page', () => {
  test('a small letter works with capitals on and is ignored with them off, from any link given out',
       async () => {
    // A folder's class starts as its command line says: capitals off.
    const room = await startClassServer();
    try {
      const signIn = await fetch(`${room.base}/report/sign-in`, {
        method: 'POST',
        body: new URLSearchParams({ code: room.teacherCode }),
        redirect: 'manual',
      });
      const cookie = signIn.headers.get('set-cookie').split(';')[0];
      // The class's page answers the change with the students' address it gives out now.
      const setCapitals = async (on) => {
        const answer = await fetch(`${room.base}/report/class/settings`, {
          method: 'POST',
          headers: { Cookie: cookie },
          body: new URLSearchParams(on ? { capitals: '1', retention: '0' } : { retention: '0' }),
        });
        const page = await answer.text();
        assert.equal(answer.status, 200, page);
        assert.match(page, on ? /name="capitals" value="1" checked>/ : /name="capitals" value="1">/);
        return page.match(/Students open: <a href="([^"]+)"/)[1].replaceAll('&amp;', '&');
      };
      const titleScreen = 'PLEASE PRESS <T> TO START ...';

      const relaxed = await setCapitals(true);
      assert.match(relaxed, /[?&]capitals(&|$)/);
      // The link printed at start, without the setting, opens the lesson as the class has it.
      let lesson = await LessonPage.open(browser, room.students + '&pause-unit=0',
                                         { fixedClock: false });
      await lesson.waitAt(17, 3, titleScreen);
      await lesson.page.keyboard.press('t');
      await lesson.waitAt(10, 2, 'WRITE YOUR LOGIN NAME, PLEASE.');
      assert.match(lesson.page.url(), /[?&]capitals(&|$)/);
      assert.deepEqual(lesson.errors, []);
      await lesson.page.close();

      const strict = await setCapitals(false);
      assert.doesNotMatch(strict, /capitals/);
      // And the link given out while they were on, once they are off: the small letter does
      // nothing, the capital starts the lesson.
      lesson = await LessonPage.open(browser, relaxed + '&pause-unit=0', { fixedClock: false });
      await lesson.waitAt(17, 3, titleScreen);
      await lesson.page.keyboard.press('t');
      await sleep(500);
      assert.equal(LessonPage.textAt(await lesson.screen(), 17, 3, titleScreen.length),
                   titleScreen);
      assert.doesNotMatch(lesson.page.url(), /capitals/);
      await lesson.page.keyboard.press('T');
      await lesson.waitAt(10, 2, 'WRITE YOUR LOGIN NAME, PLEASE.');
      assert.deepEqual(lesson.errors, []);
      await lesson.page.close();
    } finally {
      await room.stop();
    }
  });
});

describe('a class server that cannot store the file for a moment', () => {
  // The page's uploads of `login`'s file answered as a server answers while its database
  // restarts, `refusals` times, before they reach the server; every other request (files
  // other pages of the browser left unsaved among them) goes through.
  async function refuseUploads(lesson, login, refusals) {
    const tries = [];
    await lesson.page.setRequestInterception(true);
    lesson.page.on('request', (request) => {
      if (!request.url().includes('/api/scores') ||
          !(request.postData() ?? '').includes('OVERALL SCORES FOR ' + login)) {
        request.continue();
        return;
      }
      tries.push(Date.now());
      if (tries.length <= refusals) {
        request.respond({ status: 503, headers: { 'Retry-After': '1' }, contentType: 'text/plain',
                          body: 'the database cannot be reached now\n' });
      } else {
        request.continue();
      }
    });
    return tries;
  }

  async function finishLesson(lesson, login, section) {
    await lesson.logIn(login, section);
    await lesson.readIntroduction();
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
    await lesson.f10();
    await lesson.line('');
  }

  test('the page sends the file again when the server says, and it is stored', async () => {
    const lesson = await LessonPage.open(browser, server.students + '&pause-unit=0',
                                         { fixedClock: false });
    const tries = await refuseUploads(lesson, 'RITA', 2);
    await finishLesson(lesson, 'RITA', 'OPC');
    const stored = await server.file('!CRITA.KVL');
    assert.ok(stored.length > 0);
    assert.equal(tries.length, 3);
    // Each try waited the second the refusal asked for.
    assert.ok(tries[1] - tries[0] >= 900 && tries[2] - tries[1] >= 900, String(tries));
    await lesson.waitFor(async () => lesson.page.$eval('#notice-text', (n) => n.textContent)
      .then((text) => /sent to the teacher/.test(text)).catch(() => false), 'the notice');
    assert.deepEqual(readdirSync(lesson.downloads), []);
    assert.deepEqual(lesson.errors, []);
    await lesson.page.close();
  });

  test('after a few tries the file is offered as a download', async () => {
    const lesson = await LessonPage.open(browser, server.students + '&pause-unit=0',
                                         { fixedClock: false });
    const tries = await refuseUploads(lesson, 'OTTO', Infinity);
    await finishLesson(lesson, 'OTTO', 'OPC');
    const offered = await lesson.download('!COTTO.KVL', 30000);
    assert.ok(offered.length > 0);
    assert.equal(tries.length, 4);
    assert.equal(existsSync(join(server.folder, '!COTTO.KVL')), false);
    const text = await lesson.page.$eval('#notice-text', (n) => n.textContent);
    assert.match(text, /\(503\)\. The database cannot be reached now/);
    assert.match(text, /saved as a download/);
    await lesson.page.close();
  });
});
