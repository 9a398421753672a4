// Drives the lesson's page as a student and a teacher would: real key events into the page,
// the screen read back as 40x25 text, downloads caught in a folder. Besides, each step is
// recorded as an action of the native helper, which types the same into the installed
// program's code so that the two score files can be compared.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The clock the page sees, so that its score file carries the date and time the native
// helper's headless display reports: 15 March 1996, 10:05:07.20 local time.
export const kFixedClock = `(() => {
  const fixed = new Date(1996, 2, 15, 10, 5, 7, 200).getTime();
  const RealDate = Date;
  class FixedDate extends RealDate {
    constructor(...parts) { if (parts.length === 0) super(fixed); else super(...parts); }
    static now() { return fixed; }
  }
  window.Date = FixedDate;
})();`;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class LessonPage {
  constructor(page, downloads) {
    this.page = page;
    this.downloads = downloads;
    this.actions = [];  // for the native helper
  }

  // `browser`: the browser, or one of its contexts (a storage of its own). `timezone`: the
  // page's time zone (an IANA name), the machine's when not given.
  static async open(browser, url, { fixedClock = true, timezone } = {}) {
    const downloads = mkdtempSync(join(tmpdir(), 'talmiro-downloads-'));
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    const contextId = page.browserContext().id;
    await cdp.send('Browser.setDownloadBehavior',
                   { behavior: 'allow', downloadPath: downloads, eventsEnabled: true,
                     ...(contextId ? { browserContextId: contextId } : {}) });
    if (fixedClock) await page.evaluateOnNewDocument(kFixedClock);
    if (timezone) await page.emulateTimezone(timezone);
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(url);
    const lesson = new LessonPage(page, downloads);
    lesson.cdp = cdp;
    lesson.downloadsBegun = 0;  // a file saved again under its name may take its place
    cdp.on('Browser.downloadWillBegin', () => { lesson.downloadsBegun += 1; });
    lesson.errors = errors;
    return lesson;
  }

  async screen() {
    try {
      return await this.page.evaluate(() => (window.talmiroPage ? talmiroPage.screenText() : ''));
    } catch (error) {
      // A page that is loading again has no screen yet.
      if (/context was destroyed|Cannot find context/.test(error.message)) return '';
      throw error;
    }
  }

  async state() {
    return this.page.evaluate(() => (window.talmiroPage ? talmiroPage.state : 'none'));
  }

  // The text of `length` cells from (row, column), 1-based.
  static textAt(screen, row, column, length) {
    const line = (screen.split('\n')[row - 1] || '').padEnd(40);
    return line.substr(column - 1, length);
  }

  // Waits until `text` stands at (row, column).
  async waitAt(row, column, text, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    let screen = '';
    while (Date.now() < deadline) {
      screen = await this.screen();
      if (LessonPage.textAt(screen, row, column, text.length) === text) return screen;
      await sleep(10);
    }
    throw new Error(`waited for "${text}" at row ${row} column ${column}; the screen shows:\n` +
                    screen + (this.errors.length ? '\npage errors: ' + this.errors.join('; ') : ''));
  }

  async waitFor(predicate, what, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (await predicate()) return;
      await sleep(20);
    }
    throw new Error(`waited for ${what}; the screen shows:\n${await this.screen()}`);
  }

  // One press of a character key.
  async key(character) {
    await this.page.keyboard.press(character);
    this.actions.push('key:' + character);
  }

  // A line typed at a prompt, then Enter.
  async line(text) {
    if (text) await this.page.keyboard.type(text);
    await this.page.keyboard.press('Enter');
    this.actions.push('line:' + text);
  }

  async f10(modifier) {
    if (modifier) await this.page.keyboard.down(modifier);
    await this.page.keyboard.press('F10');
    if (modifier) await this.page.keyboard.up(modifier);
    this.actions.push('f10');
  }

  // A key that the page's keyboard layout types, as the browser reports it.
  async layoutKey(key, code) {
    for (const type of ['keyDown', 'keyUp']) {
      await this.cdp.send('Input.dispatchKeyEvent',
                          { type, key, code, text: type === 'keyDown' ? key : undefined });
    }
  }

  // Waits for the first downloaded file and returns its name.
  async waitForDownload(timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const done = readdirSync(this.downloads).filter((name) => !name.endsWith('.crdownload'));
      if (done.length) return done[0];
      if (Date.now() > deadline) throw new Error('no download');
      await sleep(20);
    }
  }

  // Waits for a downloaded file and returns its bytes. A busy browser may show the file under
  // its name before it has written it; a score file is never empty.
  async download(name, timeoutMs = 15000) {
    const path = join(this.downloads, name);
    const deadline = Date.now() + timeoutMs;
    while (!existsSync(path) || statSync(path).size === 0) {
      if (Date.now() > deadline) {
        throw new Error(`no download ${name}; the folder holds: ${readdirSync(this.downloads)}`);
      }
      await sleep(20);
    }
    return readFileSync(path);
  }

  // The title screen to the first word: T, the login, the four pages of the introduction.
  async logIn(name, section) {
    await this.waitAt(17, 3, 'PLEASE PRESS <T> TO START ...');
    await this.key('T');
    await this.waitAt(10, 2, 'WRITE YOUR LOGIN NAME, PLEASE.');
    await this.line(name);
    await this.waitAt(10, 2, 'WRITE YOUR SECTION  1  (OPA, OPB ...)');
    await this.line(section);
  }

  async readIntroduction() {
    await this.waitAt(21, 1, 'PRESS <RETURN> TO CONTINUE ...');
    await this.line('');
    for (let page = 0; page < 3; ++page) {
      await this.waitAt(19, 1, 'PRESS <RETURN> TO CONTINUE ...');
      await this.line('');
    }
  }
}

// The installed program's score files for the same actions, by name; `words`: the path of the
// word list it teaches.
export function nativeScoreFiles(actions, { words } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'talmiro-native-'));
  execFileSync(process.env.NATIVE_SCORE_FILE,
               [folder, ...(words ? ['--words=' + words] : []), ...actions], { stdio: 'inherit' });
  // Names as the bytes they are on disk: the program's may not be UTF-8.
  const files = {};
  for (const name of readdirSync(folder, { encoding: 'buffer' })) {
    files[name.toString()] = readFileSync(Buffer.concat([Buffer.from(folder + '/'), name]));
  }
  return files;
}

// The answers, word by word: the kind of affix (0 neither, 1 prefix, 2 suffix), then for a word
// with an affix its part of speech. Word 3 is answered wrongly first in the kind and word 5 in
// the part of speech, so that the result log has more than the plain entries.
export const kAnswers = [
  '21', '22', '13', '11', '22', '0', '22', '23', '23', '24', '23', '22', '23', '22', '23', '12',
  '22', '11', '0', '22', '22', '0', '23', '22', '22', '11', '23', '23', '23', '12', '22', '14',
  '22', '23', '22', '0', '22', '22', '22', '22', '22', '22', '22', '22', '22', '22', '24', '22'];

// A teacher's list of three words, as a spreadsheet saves it (a hint with a line break).
export const kThreeWords =
    'word,root,affix,affix kind,word class,second class,hint\r\n' +
    'KINDNESS,KIND,NESS,suffix,noun,,NESS makes a noun.\r\n' +
    'PREVIEW,VIEW,PRE,prefix,verb,noun,"PRE means\r\nbefore."\r\n' +
    'HOUSEBOAT,x,x,neither,noun,,Two words in one.\r\n';
// The answers, as kAnswers has them; word 2 is answered wrongly first in its kind.
export const kThreeAnswers = ['22', '11', '0'];

// `wrong`: a wrong answer given first, to the affix question ("a") or to the part of speech
// ("b"); the drill asks again until the answer is right. `atGoOn(screen)`: looks at the screen
// that waits for G.
export async function answerWord(lesson, number, answer, wrong, atGoOn) {
  await lesson.waitAt(3, 11, `WORD NUMBER ${number} `);
  await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
  if (wrong?.[0] === 'a') {
    await lesson.line(wrong[1]);
    await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
  }
  await lesson.line(answer[0]);
  if (answer.length === 2) {
    await lesson.waitAt(19, 1, 'PLEASE INPUT YOUR ANSWER 1-5.');
    if (wrong?.[0] === 'b') {
      await lesson.line(wrong[1]);
      await lesson.waitAt(19, 1, 'PLEASE INPUT YOUR ANSWER 1-5.');
    }
    await lesson.line(answer[1]);
  }
  const goOn = await lesson.waitAt(20, 1, 'PLEASE PRESS <G> TO GO ON ...');
  atGoOn?.(goOn);
  await lesson.line('G');
}

// Waits for the ski game's question after a try, and declines another one.
export async function declineSki(lesson) {
  await lesson.waitAt(22, 10, 'ANOTHER TRY? (Y/N)', 30000);
  await lesson.key('N');
}

export async function waitForEnd(lesson) {
  await lesson.waitFor(async () => (await lesson.state()) === 'ended', 'the end of the lesson');
  return lesson.page.evaluate(() => ({
    text: document.getElementById('ended-text').textContent,
    shown: !document.getElementById('ended').hidden,
    status: talmiroPage.exitStatus,
  }));
}
