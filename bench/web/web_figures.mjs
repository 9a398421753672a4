// Figures of the lesson in a web browser, in Debian's headless Chromium on loopback: the size
// of the page's files (gzip), the time from navigation to the title screen, the processor
// time the page takes over 20 s at the title screen (DevTools Performance.getMetrics), and how
// long pauses last: the ski game's wait before the start (10000 pauses of one count, 0.5 s at
// the default unit) and its descent's steps (10000 counts each), served plain and served
// cross-origin isolated.
//
// Usage: node bench/web/web_figures.mjs PAGE-FOLDER   (scripts/build-web.sh builds it)
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launchChromium } from '../../tests/web/browser.mjs';
import { startPageServer } from '../../tests/web/page_server.mjs';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node bench/web/web_figures.mjs PAGE-FOLDER');
  process.exit(2);
}

// --- Sizes.
let total = 0;
console.log('file                 bytes    gzip -9');
for (const name of readdirSync(folder).sort()) {
  const bytes = readFileSync(join(folder, name));
  const gzipped = gzipSync(bytes, { level: 9 }).length;
  total += gzipped;
  console.log(`${name.padEnd(16)} ${String(bytes.length).padStart(9)} ${String(gzipped).padStart(10)}`);
}
console.log(`all files, gzip -9: ${(total / 1024).toFixed(1)} KiB (goal: at most 400 KiB)`);

// On the page's own clock (0 = the navigation's start): the moment the title screen is drawn
// and every draw with its text; and every animation frame the page asks for.
const kProbe = `(() => {
  window.__frames = 0;
  window.__draws = [];
  const request = window.requestAnimationFrame;
  window.requestAnimationFrame = (f) => { ++window.__frames; return request(f); };
  let page;
  Object.defineProperty(window, 'talmiroPage', {
    configurable: true,
    get() { return page; },
    set(value) {
      page = value;
      const draw = value.draw;
      value.draw = function (pixels, text) {
        draw.call(this, pixels, text);
        const now = performance.now();
        window.__draws.push([now, text]);
        if (window.__title === undefined && text.includes('PLEASE PRESS <T> TO START')) {
          window.__title = now;
        }
      };
    },
  });
})();`;

const server = await startPageServer(folder);
const browser = await launchChromium();
try {
  // --- Navigation to the title screen: every load from the server (nothing cached).
  const times = [];
  for (let run = 0; run < 11; ++run) {
    const page = await browser.newPage();
    await page.setCacheEnabled(false);
    await page.evaluateOnNewDocument(kProbe);
    await page.goto(server.url);
    await page.waitForFunction(() => window.__title !== undefined, { timeout: 10000 });
    const at = await page.evaluate(() => window.__title);
    if (run > 0) times.push(at);  // the first one also starts the browser's own machinery
    await page.close();
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`navigation to the title screen over ${times.length} loads: median ` +
              `${median.toFixed(0)} ms, fastest ${times[0].toFixed(0)} ms, slowest ` +
              `${times[times.length - 1].toFixed(0)} ms (goal: at most 300 ms)`);

  // --- Processor time at the title screen.
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(kProbe);
  await page.goto(server.url);
  await page.waitForFunction(() => window.__title !== undefined, { timeout: 10000 });
  await new Promise((resolve) => setTimeout(resolve, 1000));  // let the start settle
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => metrics.find((m) => m.name === name).value;
    return { task: get('TaskDuration'), script: get('ScriptDuration'), at: get('Timestamp'),
             frames: await page.evaluate(() => window.__frames) };
  };
  const before = await metric();
  await new Promise((resolve) => setTimeout(resolve, 20000));
  const after = await metric();
  const seconds = after.at - before.at;
  const task = after.task - before.task;
  console.log(`at the title screen for ${seconds.toFixed(1)} s: task time ` +
              `${(task * 1000).toFixed(1)} ms = ${(100 * task / seconds).toFixed(3)} % of a core, ` +
              `script ${((after.script - before.script) * 1000).toFixed(1)} ms, ` +
              `${after.frames - before.frames} animation frames asked for (goal: at most 1 %)`);
  await page.close();
} finally {
  await browser.close();
  await server.close();
}

// --- Pauses: F10 at the title leads through saving to the ski game; every draw is timed.
for (const isolated of [false, true]) {
  const pausesServer = await startPageServer(folder, { isolated });
  const pausesBrowser = await launchChromium();
  try {
    const page = await pausesBrowser.newPage();
    await page.evaluateOnNewDocument(kProbe);
    await page.goto(pausesServer.url);
    await page.waitForFunction(() => window.talmiroPage?.screenText().includes('PRESS <T>'));
    await page.keyboard.press('F10');
    await page.waitForFunction(() => talmiroPage.screenText().includes('ANOTHER TRY'),
                               { timeout: 60000 });
    const draws = await page.evaluate(() => window.__draws);
    // The finest step of the page's clock.
    const grain = await page.evaluate(() => {
      let finest = Infinity;
      let last = performance.now();
      for (let i = 0; i < 200000; ++i) {
        const now = performance.now();
        if (now > last) finest = Math.min(finest, now - last);
        last = now;
      }
      return finest * 1000;
    });
    // The hut is drawn four times, each followed by a pause of 15000 counts; the start wait
    // follows the last pause, and the run's first step draws the skier.
    const hut = draws.filter(([, text]) => text.includes('_[]_') && !/[M:]/.test(text));
    const firstStep = draws.findIndex(([, text]) => text.includes('_[]_') && text.includes('M'));
    const startWait = draws[firstStep][0] - hut[hut.length - 1][0] - 750;
    const steps = [];
    for (let i = firstStep + 2; i < draws.length && steps.length < 8; ++i) {
      steps.push(draws[i][0] - draws[i - 1][0]);
    }
    const mean = steps.reduce((a, b) => a + b, 0) / steps.length;
    console.log(`pauses, ${isolated ? 'cross-origin isolated' : 'served plain'} ` +
                `(the clock's finest step ${grain.toFixed(0)} µs): the start wait ` +
                `${startWait.toFixed(0)} ms (meant: 0.5 s), a descent step ${mean.toFixed(1)} ms ` +
                `(meant: 500 ms)`);
  } finally {
    await pausesBrowser.close();
    await pausesServer.close();
  }
}
