// The lesson's screen as text, for screen readers: the 25 rows beside the canvas (hidden from
// sight, not from assistive technology), and a polite live region that says what each new
// screen adds. A row that has not changed since it was last said is not said again, and the
// row being typed on is never said: the screen reader echoes the student's keys itself.
'use strict';

window.talmiroScreenReader = (function () {
  const kRows = 25;
  // Said lines kept in the region; older ones go (removals are not read out).
  const kKeptNews = 8;
  const rowsBox = document.getElementById('screen-rows');
  const news = document.getElementById('screen-news');
  const rows = [];
  for (let i = 0; i < kRows; ++i) {
    const row = document.createElement('div');
    rowsBox.appendChild(row);
    rows.push(row);
  }
  const shown = new Array(kRows).fill('');  // what each row shows now
  const said = new Array(kRows).fill('');   // what each row showed when it was last said

  function tell(lines) {
    const item = document.createElement('p');
    item.textContent = lines.join(' ');
    news.appendChild(item);
    while (news.childElementCount > kKeptNews) news.firstElementChild.remove();
  }

  // The line being typed: its row, and what the row read when the input began (its prompt).
  let typing = null;

  // One screen as the program presents it before a wait: `text` is 25 lines of 40 characters,
  // `markRow` the row of the line being typed (0 when none).
  function show(text, markRow) {
    const lines = text.split('\n');
    for (let i = 0; i < kRows; ++i) {
      // Runs of blanks place text on the screen; read out, they are one space.
      const line = (lines[i] || '').trim().replace(/\s+/g, ' ');
      if (line !== shown[i]) {
        shown[i] = line;
        rows[i].textContent = line;
      }
    }
    // What was typed on the input's row after its prompt goes unsaid, while the line is typed
    // and once it is ended (unless the row has been written over since).
    if (typing && shown[typing.row - 1].startsWith(typing.prompt)) {
      said[typing.row - 1] = shown[typing.row - 1];
    }
    if (markRow !== (typing && typing.row)) {
      typing = markRow >= 1 && markRow <= kRows ? { row: markRow, prompt: shown[markRow - 1] }
                                                : null;
    }
    const added = [];
    const gone = [];
    for (let i = 0; i < kRows; ++i) {
      if (shown[i] === said[i]) continue;
      // The input's own mark, alone on its row, says nothing.
      if (shown[i] && shown[i] !== '?') added.push(i); else gone.push(i);
    }
    // A row that only went blank (a blinking line, a reply rubbed out) is no news, and the
    // same line coming back is not said again; it has gone once the screen says something new.
    if (!added.length) return;
    for (const i of added.concat(gone)) said[i] = shown[i];
    tell(added.map((i) => shown[i]));
  }

  return { show };
})();
