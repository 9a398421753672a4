// The lesson for students who cannot see the screen, or who learn a word by hearing it, in
// Debian's headless Chromium: a whole lesson worked from the accessibility tree alone (never
// from the page's screen text), what the live region says for each screen, and the speech key.
//
// Needs TALMIRO_PAGE_DIR (the built page) and TALMIRO_PROGRAM (the installed program, for its
// built-in words).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from './browser.mjs';
import { LessonPage, sleep } from './lesson_driver.mjs';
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

// The built-in words as the program exports them: word -> { kind, wordClass, hint }.
function wordTable() {
  const text = execFileSync(process.env.TALMIRO_PROGRAM, ['words', 'export'], { encoding: 'utf8' });
  const [header, ...rows] = text.split(/\r?\n/).filter((line) => line.length > 0);
  const separator = header.includes('\t') ? '\t' : ',';
  const split = (line) => {
    if (separator === '\t') return line.split('\t');
    // CSV: quoted fields may hold commas and doubled quotes.
    const fields = [];
    let field = '';
    let quoted = false;
    for (let i = 0; i < line.length; ++i) {
      const c = line[i];
      if (quoted) {
        if (c === '"' && line[i + 1] === '"') { field += '"'; ++i; } else if (c === '"') quoted = false;
        else field += c;
      } else if (c === '"') quoted = true;
      else if (c === separator) { fields.push(field); field = ''; } else field += c;
    }
    fields.push(field);
    return fields;
  };
  const names = split(header).map((name) => name.trim().toLowerCase());
  const column = (name) => {
    const at = names.indexOf(name);
    assert.ok(at >= 0, `the exported list has no column "${name}": ${header}`);
    return at;
  };
  // The replies' numbers, as the drill's questions list them.
  const kinds = { neither: '0', prefix: '1', suffix: '2' };
  const classes = { verb: '1', noun: '2', adjective: '3', adverb: '4', preposition: '5' };
  const words = new Map();
  for (const row of rows) {
    const fields = split(row);
    const entry = {
      kind: kinds[fields[column('affix kind')].trim().toLowerCase()],
      wordClass: classes[fields[column('word class')].trim().toLowerCase()] || '',
      hint: fields[column('hint')],
    };
    assert.ok(entry.kind && (entry.kind === '0' || entry.wordClass), `an unknown kind: ${row}`);
    words.set(fields[column('word')], entry);
  }
  return words;
}

// Records every item the live region adds, from before the program starts.
const kRecordNews = `(() => {
  window.heard = [];
  document.addEventListener('DOMContentLoaded', () => {
    const news = document.getElementById('screen-news');
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) window.heard.push(node.textContent);
      }
    }).observe(news, { childList: true, subtree: true, characterData: true });
  });
})();`;

// The lesson as a screen reader has it: the text of the screen's region in the accessibility
// tree, in reading order, one entry per text node.
async function readScreen(lesson) {
  const { nodes } = await lesson.cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const region = nodes.find((node) => !node.ignored && node.role?.value === 'region' &&
                                      node.name?.value === 'The lesson\'s screen');
  if (!region) return [];
  const lines = [];
  const walk = (node) => {
    if (!node) return;
    if (!node.ignored && node.role?.value === 'StaticText' && node.name?.value) {
      lines.push(node.name.value);
      return;
    }
    for (const id of node.childIds || []) walk(byId.get(id));
  };
  walk(region);
  return lines;
}

async function waitToRead(lesson, predicate, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  let lines = [];
  while (Date.now() < deadline) {
    lines = await readScreen(lesson);
    if (predicate(lines)) return lines;
    await sleep(10);
  }
  throw new Error(`waited to read ${what}; the accessibility tree has:\n${lines.join('\n')}`);
}

// Waits until a line reads `text` (and, with `unlike`, the screen is no longer `unlike`).
const waitForLine = (lesson, text, unlike) =>
  waitToRead(lesson, (lines) => lines.includes(text) &&
                                (!unlike || lines.join('\n') !== unlike.join('\n')), `"${text}"`);

describe('the lesson for a screen reader', () => {
  test('a whole lesson answered from the accessibility tree; each screen said once',
       async () => {
    const words = wordTable();
    // Pauses short enough for a quick run, long enough for the tree to be read during the
    // 200 ms that "THAT WAS NOT CORRECT." stands.
    const lesson = await LessonPage.open(browser, server.url + '?pause-unit=4');
    await lesson.page.evaluateOnNewDocument(kRecordNews);
    await lesson.page.reload();
    assert.equal(await lesson.page.$eval('html', (html) => html.lang), 'en');
    assert.equal(await lesson.page.title(), 'TALMIRO');

    await waitForLine(lesson, 'PLEASE PRESS <T> TO START ...');
    await lesson.key('T');
    await waitForLine(lesson, 'WRITE YOUR LOGIN NAME, PLEASE.');
    await lesson.line('ANNA');
    await waitForLine(lesson, 'WRITE YOUR SECTION 1 (OPA, OPB ...)');
    await lesson.line('OPC');
    let lines = await waitForLine(lesson, 'PRESS <RETURN> TO CONTINUE ...');
    for (let page = 0; page < 4; ++page) {
      await lesson.line('');
      if (page < 3) lines = await waitForLine(lesson, 'PRESS <RETURN> TO CONTINUE ...', lines);
    }

    const wrongFirst = { 3: 'affix', 5: 'class' };
    const hints = [];
    let number = 0;
    for (;;) {
      lines = await waitToRead(lesson, (read) => read.includes(`WORD NUMBER ${number + 1}`) ||
                                                 read.includes('ANOTHER TRY? (Y/N)'),
                               `word ${number + 1} or the ski game`, 30000);
      if (!lines.includes(`WORD NUMBER ${number + 1}`)) break;
      number += 1;
      lines = await waitForLine(lesson, 'PLEASE INPUT 1, 2 OR 0.');
      const framed = lines.find((line) => line.startsWith('----->'));
      const word = framed.slice('----->'.length).trim();
      const entry = words.get(word);
      assert.ok(entry, `word ${number} reads "${word}", which is not in the word table`);
      if (wrongFirst[number] === 'affix') {
        await lesson.line(entry.kind === '0' ? '1' : '0');
        await waitForLine(lesson, 'THAT WAS NOT CORRECT.');
        lines = await waitForLine(lesson, 'PLEASE INPUT 1, 2 OR 0.');
      }
      await lesson.line(entry.kind);
      if (entry.kind !== '0') {
        await waitForLine(lesson, 'PLEASE INPUT YOUR ANSWER 1-5.');
        if (wrongFirst[number] === 'class') {
          await lesson.line(entry.wordClass === '4' ? '5' : '4');
          await waitForLine(lesson, 'WRONG ANSWER.');
          await waitForLine(lesson, 'PLEASE INPUT YOUR ANSWER 1-5.');
        }
        await lesson.line(entry.wordClass);
      }
      lines = await waitForLine(lesson, 'PLEASE PRESS <G> TO GO ON ...');
      // The hint, in reading order after the word.
      const hintStart = entry.hint.split('#')[0].slice(0, 20).trim();
      const hintAt = lines.findIndex((line) => line.startsWith(hintStart));
      assert.ok(hintAt > lines.indexOf(framed),
                `word ${number}'s hint "${hintStart}" is not read after the word:\n` +
                lines.join('\n'));
      hints.push(hintStart);
      await lesson.line('G');
    }
    assert.equal(number, 48);
    await lesson.key('N');
    const file = (await lesson.download('!CANNA.KVL')).toString('latin1');
    // Only the two replies given wrong on purpose are in the result log.
    assert.equal(file.match(/WRONG/g)?.length, 2, file);
    assert.match(file, / 3\. A - WRONG/);
    assert.match(file, / 5\.B - WRONG/);

    const heard = await lesson.page.evaluate(() => window.heard);
    const times = (text) => heard.filter((item) => item.includes(text)).length;
    for (let i = 1; i <= 48; ++i) {
      const screen = new RegExp(`WORD NUMBER ${i}(?![0-9])`);
      assert.equal(heard.filter((item) => screen.test(item)).length, 1,
                   `word ${i}'s screen was said once`);
    }
    assert.equal(times('THAT WAS NOT CORRECT.'), 1);
    assert.equal(times('WRONG ANSWER.'), 1);
    for (const hint of hints) assert.ok(times(hint) >= 1, `the hint "${hint}" was said`);
    // The question comes back after the wrong reply only: said once per word and once more.
    assert.equal(times('PLEASE INPUT 1, 2 OR 0.'), 49);
    // Nothing the student typed is said by the region: the screen reader echoes keys itself.
    for (const item of heard) {
      assert.doesNotMatch(item, /(^|\s)\?(\s|$)/, `a line being typed was said: "${item}"`);
    }
    // No item says a row again that the item before it said, unchanged.
    for (let i = 1; i < heard.length; ++i) assert.notEqual(heard[i], heard[i - 1]);
    assert.deepEqual(lesson.errors, []);
    await lesson.page.close();
  });

  test('the page\'s own controls are reachable by keyboard and show their focus', async () => {
    const lesson = await LessonPage.open(browser, server.url);
    await lesson.waitFor(async () => (await lesson.state()) === 'running', 'the lesson');
    const controls = await lesson.page.$$eval('button', (buttons) => buttons.map((button) => ({
      id: button.id,
      keys: button.getAttribute('aria-keyshortcuts'),
      // The class's list of names is shown before the lesson takes any key: Tab and Enter
      // are its own then.
      ownKeys: button.closest('#names') !== null,
    })));
    // The lesson takes Tab and Enter: each button the lesson shows has a key of its own (the
    // ended lesson's button takes the focus itself).
    for (const control of controls) {
      if (control.id !== 'start-again' && !control.ownKeys) {
        assert.ok(control.keys, `${control.id} has no key`);
      }
    }
    // A focused button is outlined.
    const outline = await lesson.page.evaluate(() => {
      const button = document.getElementById('full-screen');
      document.body.classList.remove('typing');
      button.focus({ focusVisible: true });
      return getComputedStyle(button).outlineStyle;
    });
    assert.notEqual(outline, 'none');
    await lesson.page.close();
  });
});

// Replaces the browser's speech synthesis with a recorder of what it is asked to say.
const kRecordSpeech = `(() => {
  window.spoken = [];
  const recorder = {
    speak(utterance) { window.spoken.push({ text: utterance.text, lang: utterance.lang }); },
    cancel() {},
    getVoices() { return []; },
  };
  Object.defineProperty(window, 'speechSynthesis', { value: recorder, configurable: true });
})();`;

describe('the speech key', () => {
  const words = wordTable();
  const [firstWord, first] = [...words.entries()][0];
  const cases = [
    { query: '?pause-unit=0', says: true },
    { query: '?pause-unit=0&speech=off', says: false },
    // A class's lesson is quiet unless the class server's address turns speech on.
    { query: '?pause-unit=0&class=7B', says: false },
    { query: '?pause-unit=0&class=7B&speech=on', says: true },
  ];
  for (const { query, says } of cases) {
    test(`F2 with ${query}: ${says ? 'the word, then the hint' : 'nothing'}`, async () => {
      const lesson = await LessonPage.open(browser, server.url + query);
      await lesson.page.evaluateOnNewDocument(kRecordSpeech);
      await lesson.page.reload();
      await lesson.logIn('ANNA', 'OPC');
      await lesson.readIntroduction();
      const question = await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
      await lesson.page.keyboard.press('F2');
      await lesson.line(first.kind);
      if (first.kind !== '0') {
        await lesson.waitAt(19, 1, 'PLEASE INPUT YOUR ANSWER 1-5.');
        await lesson.line(first.wordClass);
      }
      const gate = await lesson.waitAt(20, 1, 'PLEASE PRESS <G> TO GO ON ...');
      await lesson.page.keyboard.press('F2');
      await sleep(200);
      // The key showed nothing: the screens are as they were.
      assert.equal(LessonPage.textAt(question, 20, 1, 40).trim(), '?');
      assert.equal(await lesson.screen(), gate);
      const spoken = await lesson.page.evaluate(() => window.spoken);
      if (!says) {
        assert.deepEqual(spoken, []);
      } else {
        const hint = first.hint.replaceAll('#', ' ').toLowerCase();
        assert.deepEqual(spoken.map((s) => s.text), [firstWord.toLowerCase(), hint]);
        for (const { lang } of spoken) assert.match(lang, /^en/);
      }
      assert.deepEqual(lesson.errors, []);
      await lesson.page.close();
    });
  }
});
