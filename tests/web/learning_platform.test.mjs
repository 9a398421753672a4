// The lesson as a learning platform's package, in Debian's headless Chromium: the package that
// `talmiro package` writes, unpacked and opened in an iframe of a page that plays the platform,
// with the scorm-again runtime as window.API (SCORM 1.2) or window.API_1484_11 (2004). Every
// value the lesson sets is checked against the answers typed; the closings of the page, a
// runtime that refuses what is set, and no runtime at all.
//
// Needs TALMIRO_PAGE_DIR (the built page), TALMIRO_PROGRAM (the program, which packs it) and
// NATIVE_SCORE_FILE (the native helper, whose score file gives the score to expect).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from './browser.mjs';
import { LessonPage, answerWord, declineSki, kAnswers, kThreeAnswers, kThreeWords,
         nativeScoreFiles, waitForEnd } from './lesson_driver.mjs';
import { startPageServer } from './page_server.mjs';

// The platform: its runtime set up with the learner's name and the passing score the manifest
// states, every call recorded. `runtime`: 'scorm-again', 'failing' (SetValue refused) or 'none'.
const kPlatformPage = `<!DOCTYPE html>
<meta charset="utf-8"><title>platform</title>
<script src="scorm-again.js"></script>
<script>
  const query = new URLSearchParams(location.search);
  const version = query.get('version');
  const runtime = query.get('runtime');
  window.calls = [];
  if (runtime !== 'none') {
    const api = version === '1.2' ? new Scorm12API({ logLevel: 5 }) : new Scorm2004API({ logLevel: 5 });
    if (version === '1.2') {
      api.loadFromJSON({ core: { student_name: 'Doe, Jane' },
                         student_data: { mastery_score: query.get('mastery') } });
    } else {
      api.loadFromJSON({ learner_name: 'Doe, Jane', scaled_passing_score: query.get('mastery') });
    }
    const names = version === '1.2'
        ? ['LMSInitialize', 'LMSSetValue', 'LMSGetValue', 'LMSCommit', 'LMSFinish']
        : ['Initialize', 'SetValue', 'GetValue', 'Commit', 'Terminate'];
    const lastError = version === '1.2' ? 'LMSGetLastError' : 'GetLastError';
    let refused = false;
    const realLastError = api[lastError].bind(api);
    for (const name of names) {
      const real = api[name].bind(api);
      api[name] = (...args) => {
        if (runtime === 'failing' && name.endsWith('SetValue')) {
          refused = true;
          window.calls.push({ name, args, result: 'false' });
          return 'false';
        }
        const result = real(...args);
        window.calls.push({ name, args, result: String(result), error: String(realLastError()) });
        return result;
      };
    }
    api[lastError] = () => (refused ? (version === '1.2' ? '101' : '351') : realLastError());
    window[version === '1.2' ? 'API' : 'API_1484_11'] = api;
  }
</script>
<iframe id="lesson" style="width: 800px; height: 600px"></iframe>
<script>document.getElementById('lesson').src = query.get('launch');</script>
`;

// A package, written by the program and unpacked into a folder of its own, with the platform's
// page beside it: returns its folder and the manifest's launch address.
function unpackedPackage(version, extra = []) {
  const folder = mkdtempSync(join(tmpdir(), 'talmiro-package-'));
  const zip = join(folder, 'package.zip');
  execFileSync(process.env.TALMIRO_PROGRAM,
               ['package', '--scorm=' + version, '--web-root=' + process.env.TALMIRO_PAGE_DIR,
                '--out=' + zip, ...extra], { stdio: ['ignore', 'ignore', 'inherit'] });
  const root = join(folder, 'root');
  execFileSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])',
                           zip, root]);
  const manifest = readFileSync(join(root, 'imsmanifest.xml'), 'utf8');
  const launch = /<resource [^>]*href="([^"]+)"/.exec(manifest)[1].replaceAll('&amp;', '&');
  copyFileSync(new URL('./node_modules/scorm-again/dist/scorm-again.js', import.meta.url),
               join(root, 'scorm-again.js'));
  writeFileSync(join(root, 'platform.html'), kPlatformPage);
  return { root, launch };
}

// The lesson in the platform's iframe, driven as LessonPage drives a page.
async function openInPlatform(server, version, launch, { runtime = 'scorm-again',
                                                          mastery = version === '1.2' ? '80' : '0.8' } = {}) {
  const downloads = mkdtempSync(join(tmpdir(), 'talmiro-downloads-'));
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior',
                 { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const query = new URLSearchParams({ version, runtime, mastery, launch });
  await page.goto(server.url + 'platform.html?' + query);
  const handle = await page.waitForSelector('#lesson');
  let frame = await handle.contentFrame();
  await frame.waitForFunction(() => window.talmiroPage && talmiroPage.state !== 'loading');
  frame = await handle.contentFrame();
  const target = { evaluate: (...args) => frame.evaluate(...args), keyboard: page.keyboard,
                   close: () => page.close() };
  const lesson = new LessonPage(target, downloads);
  lesson.errors = errors;
  lesson.top = page;
  await page.focus('#lesson');
  await frame.focus('body');
  return lesson;
}

async function callsOf(lesson) { return lesson.top.evaluate(() => window.calls); }

// The last value set for each element.
function valuesSet(calls) {
  const values = {};
  for (const c of calls) if (c.name.endsWith('SetValue') && c.result === 'true') values[c.args[0]] = c.args[1];
  return values;
}

// The platform's name, typed into the login by the page; the section is the student's.
async function logInFromPlatform(lesson) {
  await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
  await lesson.key('T');
  await lesson.waitAt(10, 2, 'WRITE YOUR SECTION  1  (OPA, OPB ...)');
  lesson.actions.push('line:JANE DOE');
  await lesson.line('OPC');
}

// The score line 1 of a score file gives: the points the student earned.
function pointsIn(scoreFile) {
  return Number(/OVERALL SCORES FOR [^:]*:\s+(-?\d+)/.exec(scoreFile.toString('latin1'))[1]);
}

const kKinds = ['neither', 'prefix', 'suffix'];
const kClasses = ['', 'verb', 'noun', 'adjective', 'adverb', 'preposition'];
const kTimespan12 = /^\d{4}:\d{2}:\d{2}\.\d{2}$/;
const kDuration2004 = /^PT\d+H\d+M\d+\.\d{2}S$/;

let browser;
const servers = [];

before(async () => { browser = await launchChromium(); });
after(async () => {
  await browser?.close();
  for (const server of servers) await server.close();
});

async function packageServer(version, extra) {
  const { root, launch } = unpackedPackage(version, extra);
  const server = await startPageServer(root);
  servers.push(server);
  return { server, launch };
}

// A whole lesson: each word's answers, `wrong` answers given first, the ski game declined, the
// scores saved, the lesson ended from the teacher's menu.
async function wholeLesson(lesson, answers, wrong) {
  await logInFromPlatform(lesson);
  await lesson.readIntroduction();
  for (let i = 1; i <= answers.length; ++i) await answerWord(lesson, i, answers[i - 1], wrong[i]);
  await declineSki(lesson);
  await declineSki(lesson);
  await lesson.waitAt(5, 1, 'TEACHER\'S MENU');
  await lesson.line('1');
  await waitForEnd(lesson);
}

const kLists = {
  'the built-in list': { answers: kAnswers, wrong: { 3: 'a0', 5: 'b4' } },
  'a teacher\'s list': { answers: kThreeAnswers, wrong: { 2: 'a2' }, words: kThreeWords },
};

describe('the lesson in a learning platform', () => {
  for (const version of ['1.2', '2004']) {
    for (const [listName, list] of Object.entries(kLists)) {
      test(`SCORM ${version}, ${listName}: every value set matches the answers`, async () => {
        let extra = [];
        let nativeWords;
        if (list.words) {
          const folder = mkdtempSync(join(tmpdir(), 'talmiro-list-'));
          nativeWords = join(folder, 'three.csv');
          writeFileSync(nativeWords, list.words);
          extra = ['--words=' + nativeWords];
        }
        const { server, launch } = await packageServer(version, extra);
        const lesson = await openInPlatform(server, version, launch + '&pause-unit=0');
        await wholeLesson(lesson, list.answers, list.wrong);
        const calls = await callsOf(lesson);
        const native = Object.values(nativeScoreFiles(lesson.actions, { words: nativeWords }))[0];
        const maximum = list.answers.reduce((sum, answer) => sum + answer.length, 0);
        const percent = Math.max(0, Math.min(100, Math.round((100 * pointsIn(native)) / maximum)));
        const v = valuesSet(calls);
        const names = calls.map((c) => c.name);
        // Nothing failed, and the session was opened, committed after the score, and finished.
        assert.deepEqual(calls.filter((c) => c.error !== '0'), []);
        const [init, commit, finish] = version === '1.2' ? ['LMSInitialize', 'LMSCommit', 'LMSFinish']
                                                         : ['Initialize', 'Commit', 'Terminate'];
        assert.equal(names[0], init);
        assert.equal(names.at(-1), finish);
        assert.equal(names.filter((n) => n === finish).length, 1);
        assert.equal(names.at(-2), commit);
        const words = list.answers.length;
        const s = version === '1.2' ? 'cmi.core.score.' : 'cmi.score.';
        assert.equal(v[s + 'raw'], String(percent));
        assert.equal(v[s + 'min'], '0');
        assert.equal(v[s + 'max'], '100');
        if (version === '1.2') {
          assert.equal(v['cmi.core.lesson_status'], percent >= 80 ? 'passed' : 'failed');
          assert.match(v['cmi.core.session_time'], kTimespan12);
        } else {
          assert.equal(Number(v['cmi.score.scaled']), percent / 100);
          assert.equal(v['cmi.completion_status'], 'completed');
          assert.equal(v['cmi.success_status'], percent >= 80 ? 'passed' : 'failed');
          assert.match(v['cmi.session_time'], kDuration2004);
        }
        for (let i = 0; i < words; ++i) {
          const at = `cmi.interactions.${i}.`;
          // The first reply to each question, as typed; the result from whether it was wrong.
          const answer = list.answers[i].split('');
          const wrongFirst = list.wrong[i + 1];
          const kind = wrongFirst?.[0] === 'a' ? wrongFirst[1] : answer[0];
          const partOfSpeech = wrongFirst?.[0] === 'b' ? wrongFirst[1] : answer[1];
          const wrong = wrongFirst !== undefined;
          assert.match(v[at + 'id'], new RegExp(`^word-${i + 1}-[a-z0-9_]+$`));
          assert.equal(v[at + 'type'], 'choice');
          if (version === '1.2') {
            assert.equal(v[at + 'student_response'],
                         [kind, ...(partOfSpeech ? ['_vnadp'[partOfSpeech]] : [])].join(','), at);
            assert.equal(v[at + 'correct_responses.0.pattern'],
                         [answer[0], ...(answer[1] ? ['_vnadp'[answer[1]]] : [])].join(','), at);
            assert.equal(v[at + 'result'], wrong ? 'wrong' : 'correct', at);
            assert.match(v[at + 'latency'], kTimespan12);
          } else {
            assert.equal(v[at + 'learner_response'],
                         [kKinds[kind], ...(partOfSpeech ? [kClasses[partOfSpeech]] : [])].join('[,]'),
                         at);
            assert.equal(v[at + 'result'], wrong ? 'incorrect' : 'correct', at);
            assert.match(v[at + 'latency'], kDuration2004);
          }
        }
        assert.equal(v[`cmi.interactions.${words}.id`], undefined);
        if (list.words) assert.equal(v['cmi.interactions.0.id'], 'word-1-kindness');
        // The score was sent to the platform: no file offered.
        assert.equal(await lesson.page.evaluate(() => document.getElementById('notice-text').textContent),
                     'The score has been sent to the learning platform.');
        assert.deepEqual(lesson.errors, []);
        await lesson.page.close();
      });
    }
  }

  for (const version of ['1.2', '2004']) {
    test(`SCORM ${version}: closed part way through, and closed before the login`, async () => {
      const { server, launch } = await packageServer(version, []);
      const lesson = await openInPlatform(server, version, launch + '&pause-unit=0');
      await logInFromPlatform(lesson);
      await lesson.readIntroduction();
      await answerWord(lesson, 1, kAnswers[0]);
      await answerWord(lesson, 2, kAnswers[1], 'a0');
      await lesson.waitAt(3, 11, 'WORD NUMBER 3 ');
      // The platform's page stays; the lesson's frame is closed, as a platform closes it.
      const top = lesson.top;
      await top.evaluate(() => { document.getElementById('lesson').src = 'about:blank'; });
      await top.waitForFunction(() => window.calls.some((c) => /Finish|Terminate/.test(c.name)));
      const calls = await top.evaluate(() => window.calls);
      const v = valuesSet(calls);
      const s = version === '1.2' ? 'cmi.core.score.' : 'cmi.score.';
      // The first two words' points, and word 3's, shown but not answered.
      assert.ok(Number(v[s + 'raw']) > 0 && Number(v[s + 'raw']) < 100, v[s + 'raw']);
      assert.equal(v[version === '1.2' ? 'cmi.core.lesson_status' : 'cmi.completion_status'],
                   'incomplete');
      assert.equal(v['cmi.interactions.1.result'], version === '1.2' ? 'wrong' : 'incorrect');
      assert.equal(v['cmi.interactions.2.id'], undefined);
      assert.equal(calls.filter((c) => /Commit/.test(c.name)).length, 1);
      assert.equal(calls.filter((c) => /Finish|Terminate/.test(c.name)).length, 1);
      await top.close();

      const early = await openInPlatform(server, version, launch + '&pause-unit=0');
      await early.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
      await early.top.evaluate(() => { document.getElementById('lesson').src = 'about:blank'; });
      await early.top.waitForFunction(() => window.calls.some((c) => /Finish|Terminate/.test(c.name)));
      const earlyCalls = await early.top.evaluate(() => window.calls);
      assert.deepEqual(earlyCalls.filter((c) => /SetValue|Commit/.test(c.name)), []);
      await early.top.close();
    });
  }

  // The platform hears of the lesson's ending as the class server's record has it: an F10 is
  // a lesson left unfinished, its score for the words done.
  for (const version of ['1.2', '2004']) {
    test(`SCORM ${version}: F10 at word 2 is an incomplete lesson of one word`, async () => {
      const { server, launch } = await packageServer(version, []);
      const lesson = await openInPlatform(server, version, launch + '&pause-unit=0');
      await logInFromPlatform(lesson);
      await lesson.readIntroduction();
      await answerWord(lesson, 1, kAnswers[0]);
      await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
      await lesson.f10();
      await lesson.line('');
      await lesson.top.waitForFunction(() => window.calls.some((c) => /Commit/.test(c.name)));
      const v = valuesSet(await callsOf(lesson));
      if (version === '1.2') {
        assert.equal(v['cmi.core.lesson_status'], 'incomplete');
      } else {
        assert.equal(v['cmi.completion_status'], 'incomplete');
        assert.equal(v['cmi.success_status'], 'unknown');
      }
      assert.equal(v['cmi.interactions.0.result'], 'correct');
      assert.equal(v['cmi.interactions.1.id'], undefined);
      await lesson.page.close();
    });
  }

  test('a package that states the section: the login is filled in whole', async () => {
    const { server, launch } = await packageServer('2004', ['--section=opd']);
    assert.match(launch, /&section=OPD$/);
    // A runtime that refuses the score, so that the file, named by the login, is offered.
    const lesson = await openInPlatform(server, '2004', launch + '&pause-unit=0',
                                        { runtime: 'failing' });
    await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    await lesson.key('T');
    await lesson.waitAt(21, 1, 'PRESS <RETURN> TO CONTINUE ...');
    await lesson.f10();
    await lesson.line('');
    const name = await lesson.waitForDownload();
    assert.equal(name, '!DJANE .KVL');
    assert.match((await lesson.download(name)).toString('latin1'), /JANE DOEOPD/);
    await lesson.page.close();
  });

  // What goes wrong: the one line, and the score file offered as the plain page offers it.
  const problems = [
    { what: 'a runtime that refuses SetValue', runtime: 'failing',
      line: /^The learning platform refused (LMSSetValue|SetValue)\("cmi\..*error (101|351).*download instead\.$/ },
    { what: 'no runtime at all', runtime: 'none',
      line: /^No learning platform was found around the lesson: the score file is saved as a download instead\.$/ },
  ];
  for (const { what, runtime, line } of problems) {
    test(`${what}: the line shown and the file offered`, async () => {
      const { server, launch } = await packageServer('1.2', []);
      const lesson = await openInPlatform(server, '1.2', launch + '&pause-unit=0', { runtime });
      await lesson.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
      await lesson.key('T');
      if (runtime === 'none') {
        await lesson.waitAt(10, 2, 'WRITE YOUR LOGIN NAME, PLEASE.');
        await lesson.line('ANNA');
      }
      await lesson.waitAt(10, 2, 'WRITE YOUR SECTION  1  (OPA, OPB ...)');
      await lesson.line('OPC');
      await lesson.readIntroduction();
      await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
      await lesson.f10();
      await lesson.line('');
      const name = await lesson.waitForDownload();
      const file = await lesson.download(name);
      assert.ok(file.length > 0);
      const shown = await lesson.page.evaluate(() => document.getElementById('lms-problem')?.textContent);
      assert.match(shown, line);
      await lesson.page.close();
    });
  }
});
