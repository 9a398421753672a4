// Debian's Chromium, headless, driven through puppeteer-core: never a browser of its own.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

export function chromiumPath() {
  const found = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  return realpathSync(found);
}

// `profile`: a profile folder of the caller's, which outlives the browser (for a browser that is
// started again); by default a fresh one, removed when the browser is closed.
export async function launchChromium({ profile: kept } = {}) {
  const profile = kept || mkdtempSync(join(tmpdir(), 'talmiro-chromium-'));
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.geteuid && process.geteuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    args,
    // puppeteer's own profile flags stay out: the profile above is fresh.
    userDataDir: profile,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    if (!kept) rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}
