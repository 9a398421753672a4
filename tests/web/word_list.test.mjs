// A teacher's word list in the browser lesson, in Debian's headless Chromium: named by the
// address (?words=URL) or given by the class server, checked in the page by the program's own
// check, and taught as the installed program teaches it.
//
// Needs TALMIRO_PAGE_DIR (the built page) and NATIVE_SCORE_FILE (the native helper).
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from './browser.mjs';
import { LessonPage, answerWord, declineSki, kThreeAnswers, kThreeWords, nativeScoreFiles,
         waitForEnd } from './lesson_driver.mjs';
import { startPageServer } from './page_server.mjs';


// A 3-word list, typed through, as far as the end of the lesson; returns the score file.
async function teachThree(lesson, fileName) {
  await lesson.logIn('ANNA', 'OPC');
  await lesson.readIntroduction();
  const first = await lesson.waitAt(3, 11, 'WORD NUMBER 1 ');
  assert.match(first, /KINDNESS/);
  for (let i = 1; i <= 3; ++i) {
    await answerWord(lesson, i, kThreeAnswers[i - 1], i === 2 ? 'a2' : undefined);
  }
  await declineSki(lesson);
  const file = await lesson.download(fileName);
  await declineSki(lesson);
  await lesson.waitAt(5, 1, 'TEACHER\'S MENU');
  await lesson.line('1');
  assert.equal((await waitForEnd(lesson)).status, 0);
  return file;
}

let browser;
let server;
let listFolder;

before(async () => {
  browser = await launchChromium();
  server = await startPageServer(process.env.TALMIRO_PAGE_DIR);
  listFolder = mkdtempSync(join(tmpdir(), 'talmiro-lists-'));
  writeFileSync(join(listFolder, 'three.csv'), kThreeWords);
  server.files['/lists/three.csv'] = Buffer.from(kThreeWords);
  server.files['/lists/bad.csv'] = Buffer.from(
      'word,root,affix,affix kind,word class,second class,hint\n' +
      'KINDNESS,KIND,NESS,sufix,noun,,fine\n' +
      'WALKED,WALK,ED,suffix,verb,,' + 'a'.repeat(40) + '\n');
});

after(async () => {
  await browser?.close();
  await server?.close();
});

describe('a teacher\'s word list in the browser', () => {
  test('a 3-word list from the address: the installed program\'s score file', async () => {
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0&words=lists/three.csv');
    const file = await teachThree(lesson, '!CANNA.KVL');
    const native = nativeScoreFiles(lesson.actions, { words: join(listFolder, 'three.csv') });
    assert.deepEqual(Object.keys(native), ['!CANNA.KVL']);
    assert.ok(file.equals(native['!CANNA.KVL']),
              `the page's file differs:\n${file.toString('latin1')}\n---\n` +
              native['!CANNA.KVL'].toString('latin1'));
    assert.deepEqual(lesson.errors, []);
    await lesson.page.close();
  });

  test('the class server\'s list, and its built-in list when it has none', async () => {
    server.classWords = Buffer.from(kThreeWords);
    try {
      const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0&class=7B');
      await lesson.logIn('ANNA', 'OPC');
      await lesson.readIntroduction();
      assert.match(await lesson.waitAt(3, 11, 'WORD NUMBER 1 '), /KINDNESS/);
      await lesson.page.close();
    } finally {
      server.classWords = null;
    }
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0&class=7B');
    await lesson.logIn('ANNA', 'OPC');
    await lesson.readIntroduction();
    assert.doesNotMatch(await lesson.waitAt(3, 11, 'WORD NUMBER 1 '), /KINDNESS/);
    assert.deepEqual(server.wordsAsked, ['7B', '7B']);
    await lesson.page.close();
  });

  // What stops the lesson before it starts: the line in the page, no lesson behind it.
  const refusals = [
    { what: 'a list with errors: its check\'s lines and summary', address: '?words=lists/bad.csv',
      lines: ['bad.csv:2: ', 'bad.csv:3: hint line 1 has 40 characters',
              '2 words, 2 errors, 0 warnings: the list cannot be taught'] },
    { what: 'a list on another site', address: '?words=http://192.0.2.1/three.csv',
      lines: ['talmiro: words must be a file on the lesson\'s own server'] },
    { what: 'a list that is not there', address: '?words=lists/none.csv',
      lines: ['talmiro: the word list /lists/none.csv could not be fetched (404)'] },
    { what: 'a list beside a class code', address: '?class=7B&words=lists/three.csv',
      lines: ['talmiro: a class\'s lesson takes the class\'s word list'] },
  ];
  for (const { what, address, lines } of refusals) {
    test(`refused: ${what}`, async () => {
      const lesson = await LessonPage.open(browser, server.url + address);
      await lesson.waitFor(async () => (await lesson.state()) === 'option-error',
                           'the refusal');
      const shown = await lesson.page.evaluate(() => ({
        line: document.getElementById('option-error-line').textContent,
        panel: !document.getElementById('option-error').hidden,
        canvas: !document.getElementById('screen').hidden,
      }));
      assert.ok(shown.panel && !shown.canvas);
      for (const line of lines) assert.ok(shown.line.includes(line), shown.line);
      if (lines.length === 1) assert.ok(!shown.line.includes('\n'), shown.line);
      await lesson.page.close();
    });
  }
});
