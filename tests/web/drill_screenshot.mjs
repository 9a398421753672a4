// Takes the README's picture of the lesson in a browser: the page at 1024x768 on the first
// word of the drill, SAYING, answered as a suffix and a verb, its hint shown.
//
// Usage: node tests/web/drill_screenshot.mjs PAGE-FOLDER OUTPUT.png
import { launchChromium } from './browser.mjs';
import { LessonPage } from './lesson_driver.mjs';
import { startPageServer } from './page_server.mjs';

const [folder, output] = process.argv.slice(2);
const server = await startPageServer(folder);
const browser = await launchChromium();
try {
  const lesson = await LessonPage.open(browser, server.url + '?pause-unit=0');
  await lesson.page.setViewport({ width: 1024, height: 768 });
  await lesson.logIn('ANNA', 'OPC');
  await lesson.readIntroduction();
  await lesson.waitAt(19, 1, 'PLEASE INPUT 1, 2 OR 0.');
  await lesson.line('2');
  await lesson.waitAt(19, 1, 'PLEASE INPUT YOUR ANSWER 1-5.');
  await lesson.line('1');
  await lesson.waitAt(20, 1, 'PLEASE PRESS <G> TO GO ON ...');
  await lesson.page.screenshot({ path: output });
} finally {
  await browser.close();
  await server.close();
}
