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


// A list of exactly 100 words (no sentinel: the drill ends on the end-of-exercise screen).
const kHundredWords = 'word,root,affix,affix kind,word class,second class,hint\n' +
  Array.from({ length: 100 }, (_, n) => {
    const i = n + 1;
    return i % 4 === 0 ? `WORD${i},x,x,neither,noun,,Word ${i} has no affix.\n`
                       : `WORD${i},WORD,${i},suffix,adverb,,Word ${i}: a suffix.\n`;
  }).join('');
const kHundredAnswers = Array.from({ length: 100 }, (_, n) => ((n + 1) % 4 === 0 ? '0' : '24'));

// As a spreadsheet saves a list: a byte-order mark, semicolons, CR LF, a letter outside ASCII
// and a hint with a quoted line break.
const kSheetWords = Buffer.concat([
  Buffer.from([0xEF, 0xBB, 0xBF]),
  Buffer.from('Word;Root;Affix;Affix kind;Word class;Second class;Hint;Title\r\n' +
              'CAFÉS;CAFÉ;S;suffix;noun;;"S makes a plural;\r\nCAFÉ > CAFÉS.";Week 3\r\n' +
              'UNDO;DO;UN;prefix;verb;;"UN on a verb: undo it."\r\n', 'utf8'),
]);

// A list typed through as far as the end of the lesson; returns the score file. `check(i,
// screen)`: looks at the screen of word i that waits for G; `wrong`: by word number, a wrong
// first answer (as answerWord takes it).
async function teach(lesson, fileName, answers,
                     { firstWord, exerciseEnd = false, wrong = {}, check } = {}) {
  await lesson.logIn('ANNA', 'OPC');
  await lesson.readIntroduction();
  const first = await lesson.waitAt(3, 11, 'WORD NUMBER 1 ');
  assert.equal(LessonPage.textAt(first, 5, 15, firstWord.length), firstWord, first);
  for (let i = 1; i <= answers.length; ++i) {
    await answerWord(lesson, i, answers[i - 1], wrong[i], check && ((screen) => check(i, screen)));
  }
  if (exerciseEnd) {
    await lesson.waitAt(10, 1, 'THAT WAS THE END OF THE EXERCISE.', 30000);
    await lesson.line('');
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
  for (const [name, bytes] of [['three.csv', Buffer.from(kThreeWords)],
                               ['hundred.csv', Buffer.from(kHundredWords)],
                               ['sheet.csv', kSheetWords]]) {
    writeFileSync(join(listFolder, name), bytes);
    server.files[`/lists/${name}`] = bytes;
  }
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
  // Each list from the address, taught whole: the installed program's score file byte for byte.
  const lessons = [
    { what: 'a 3-word list', name: 'three.csv', answers: kThreeAnswers, firstWord: 'KINDNESS',
      wrong: { 2: 'a2' } },
    { what: 'a list of exactly 100 words', name: 'hundred.csv', answers: kHundredAnswers,
      firstWord: 'WORD1', exerciseEnd: true, wrong: { 50: 'a1', 99: 'b3' },
      check(i, screen) {
        if (i === 100) assert.equal(LessonPage.textAt(screen, 14, 1, 22), 'Word 100 has no affix.');
      } },
    { what: 'a spreadsheet\'s list: BOM, semicolons, CR LF, É and a quoted line break',
      name: 'sheet.csv', answers: ['22', '11'], firstWord: 'CAFÉS',
      check(i, screen) {
        const [split, hint] = i === 1 ? ['CAFÉ+S', [16, 'CAFÉ > CAFÉS.']]
                                      : ['UN+DO', [15, 'UN on a verb: undo it.']];
        assert.equal(LessonPage.textAt(screen, 7, 15, split.length), split, screen);
        assert.equal(LessonPage.textAt(screen, hint[0], 1, hint[1].length), hint[1], screen);
      } },
  ];
  for (const { what, name, answers, ...options } of lessons) {
    test(`${what} from the address: the installed program's score file`, async () => {
      const lesson = await LessonPage.open(browser,
                                           server.url + `?pause-unit=0&words=lists/${name}`);
      const file = await teach(lesson, '!CANNA.KVL', answers, options);
      const native = nativeScoreFiles(lesson.actions, { words: join(listFolder, name) });
      assert.deepEqual(Object.keys(native), ['!CANNA.KVL']);
      assert.ok(file.equals(native['!CANNA.KVL']),
                `the page's file differs:\n${file.toString('latin1')}\n---\n` +
                native['!CANNA.KVL'].toString('latin1'));
      assert.deepEqual(lesson.errors, []);
      await lesson.page.close();
    });
  }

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
