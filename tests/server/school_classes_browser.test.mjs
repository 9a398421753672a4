// One `talmiro serve --classes=ROOT` for a school's classes, in Debian's headless Chromium: a
// teacher signs in on the pages, keeps a short word list, makes a class taught it and imports
// its roster; a student opens the class's address, picks their name and does the lesson; the
// teacher's report of that class shows the result under that roster entry, and the school's
// other class is untouched.
//
// Needs TALMIRO_PROGRAM (the program) and TALMIRO_PAGE_DIR (the built page).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchChromium } from '../web/browser.mjs';
import { LessonPage, answerWord, declineSki, kThreeAnswers, kThreeWords, sleep }
  from '../web/lesson_driver.mjs';

let browser;
let work;
let school;

async function freePort() {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function startSchool() {
  const port = await freePort();
  const child = spawn(process.env.TALMIRO_PROGRAM,
                      ['serve', `--port=${port}`, '--bind=127.0.0.1', `--data=${join(work, 'data')}`,
                       `--classes=${join(work, 'classes')}`,
                       `--web-root=${process.env.TALMIRO_PAGE_DIR}`],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const deadline = Date.now() + 10000;
  while (!output.includes('Ctrl+C')) {
    if (Date.now() > deadline || child.exitCode !== null) {
      throw new Error('the school server did not start:\n' + output);
    }
    await sleep(20);
  }
  return {
    child,
    base: `http://127.0.0.1:${port}`,
    log: () => output,
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((resolve) => child.once('exit', resolve));
      }
    },
  };
}

// The score files of a class's folder.
function scoreFiles(folder) {
  return readdirSync(join(work, 'classes', folder)).filter((name) => name.endsWith('.KVL'));
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'talmiro-school-'));
  mkdirSync(join(work, 'classes'));
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await school?.stop();
  rmSync(work, { recursive: true, force: true });
});

test('a teacher makes a class on the pages and sees its student\'s result under the roster entry',
     async () => {
  const added = spawnSync(process.env.TALMIRO_PROGRAM,
                          ['serve', `--data=${join(work, 'data')}`, '--add-teacher=Ms Rossi'],
                          { encoding: 'utf8' });
  assert.equal(added.status, 0, added.stderr);
  const code = added.stdout.trim().split(' ').pop();
  school = await startSchool();
  const files = join(work, 'files');
  mkdirSync(files);
  writeFileSync(join(files, 'three.csv'), kThreeWords);
  writeFileSync(join(files, 'roster.csv'), 'display name,login name,section,pin\r\n' +
                                          'Maria Lopez,MARIA,OPA,4821\r\n' +
                                          'Tom Ng,TOM,OPC,\r\n');

  const teacher = await browser.newPage();
  const submit = async (selector) => {
    await Promise.all([teacher.waitForNavigation(), teacher.click(selector)]);
  };
  await teacher.goto(`${school.base}/report/`);
  await teacher.type('#code', code);
  await submit('button[type=submit]');
  assert.match(await teacher.content(), /You have no class yet/);

  // The school's other class, whose word list page keeps the short list for the school.
  const makeClass = async (name, folder) => {
    await teacher.goto(`${school.base}/report/`);
    await teacher.type('#name', name);
    await teacher.type('#section', 'OPC');
    await teacher.type('#folder', folder);
    const list = await teacher.$eval('#list', (select) => {
      const kept = [...select.options].find((option) => option.value !== '');
      return kept ? kept.value : '';
    });
    await teacher.select('#list', list);
    await submit('form[action="/report/classes"] button');
    return new URL(teacher.url()).pathname.replace(/class$/, '');
  };
  const other = await makeClass('8A', '8A');
  await teacher.goto(`${school.base}${other}words`);
  await (await teacher.$('#list')).uploadFile(join(files, 'three.csv'));
  await submit('form[enctype] button');
  assert.match(await teacher.content(), /Make it the class's list/);

  // Her class, taught the kept list; its page gives the students' address.
  const pages = await makeClass('7B', '7B');
  assert.match(pages, /^\/report\/class\/\d+\/$/);
  const address = await teacher.$eval('a[href*="?class="]', (a) => a.href);
  await teacher.goto(`${school.base}${pages}roster`);
  await (await teacher.$('#roster')).uploadFile(join(files, 'roster.csv'));
  await submit('form[enctype] button');
  assert.match(await teacher.content(), /2 students added/);
  await submit(`form[action="${pages}roster/apply"] button`);
  assert.match(await teacher.content(), /The roster is applied: 2 students/);

  const lesson = await LessonPage.open(browser, address + '&pause-unit=0', { fixedClock: false });
  await lesson.waitFor(() => lesson.page.$eval('#names', (n) => !n.hidden).catch(() => false),
                       'the list of names');
  await lesson.page.keyboard.press('Tab');
  await lesson.page.keyboard.press('Enter');  // Tom Ng
  await lesson.waitFor(() => lesson.page.$eval('#names', (n) => n.hidden), 'the pick');
  await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
  await lesson.key('T');
  await lesson.readIntroduction();
  const first = await lesson.waitAt(3, 11, 'WORD NUMBER 1 ');
  assert.equal(LessonPage.textAt(first, 5, 15, 'KINDNESS'.length), 'KINDNESS', first);
  for (let i = 1; i <= kThreeAnswers.length; ++i) {
    await answerWord(lesson, i, kThreeAnswers[i - 1]);
  }
  await declineSki(lesson);
  const deadline = Date.now() + 15000;
  while (!existsSync(join(work, 'classes', '7B', '!CTOM.KVL'))) {
    if (Date.now() > deadline) throw new Error('no !CTOM.KVL in 7B:\n' + school.log());
    await sleep(50);
  }
  assert.deepEqual(lesson.errors, []);
  await lesson.page.close();

  // The teacher's report of that class: Tom's result, and Maria still to come.
  await teacher.goto(`${school.base}${pages}`);
  const report = await teacher.content();
  assert.match(report, /TOM/);
  const notYet = report.slice(report.indexOf('On the roster, no result yet'));
  assert.match(notYet, /Maria Lopez/);
  assert.doesNotMatch(notYet, /Tom Ng/);
  // The other class has nothing of it.
  assert.deepEqual(scoreFiles('8A'), []);
  await teacher.goto(`${school.base}${other}`);
  assert.doesNotMatch(await teacher.content(), /TOM/);
  // The server's log names the class of each upload.
  assert.match(school.log(), /received !CTOM\.KVL from 127\.0\.0\.1 for the class 7B/);
  assert.doesNotMatch(school.log(), /refused/);
  await teacher.close();
});
