// The lesson's word list, fetched before the program starts: a teacher's file named by the
// address (?words=URL, on the lesson's own server), or the class's list from the class server
// (?class=CODE); else the built-in words. The program checks the file with its own check, and
// shows a list that cannot be taught as its check's lines instead of the lesson.
'use strict';

(function () {
  // As the installed program: far above any list of 100 words.
  const kMaxBytes = 4 * 1024 * 1024;
  const query = new URLSearchParams(location.search);
  const words = query.get('words');
  const classCode = query.get('class');

  const builtIn = { source: 'built-in' };
  const refused = (line) => ({ source: 'refused', line });

  // The name the check's lines give: the file's own name, as a teacher saved it.
  function fileName(url) {
    const last = url.pathname.split('/').pop();
    try {
      return decodeURIComponent(last) || 'words';
    } catch (e) {
      return last || 'words';
    }
  }

  async function bytesOf(response) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    return bytes.length > kMaxBytes ? null : bytes;
  }

  async function teachersFile() {
    let url;
    try {
      url = new URL(words, location.href);
    } catch (e) {
      return refused(`talmiro: words is no address of a file: '${words}'`);
    }
    // Only a file beside the lesson: a list from elsewhere is not the teacher's to vouch for,
    // and the page never reads another site's files.
    if (url.origin !== location.origin) {
      return refused(`talmiro: words must be a file on the lesson's own server (${
          location.origin}), not on ${url.origin}`);
    }
    let response;
    try {
      response = await fetch(url, { cache: 'no-store' });
    } catch (e) {
      return refused(`talmiro: the word list ${url.pathname} could not be fetched`);
    }
    if (!response.ok) {
      return refused(`talmiro: the word list ${url.pathname} could not be fetched (${
          response.status})`);
    }
    const bytes = await bytesOf(response);
    if (!bytes) return refused(`talmiro: ${url.pathname} is larger than 4 MiB: that is no word list`);
    return { source: 'file', name: fileName(url), bytes };
  }

  // Relative to the page, as the class server's other addresses. 404: the class has no list
  // of its own and is taught the built-in words.
  async function classList() {
    let response;
    try {
      response = await fetch('api/words?class=' + encodeURIComponent(classCode),
                             { cache: 'no-store' });
    } catch (e) {
      return refused("talmiro: the class's word list could not be fetched from the class server");
    }
    if (response.status === 404) return builtIn;
    // A class code the server does not know (a link from before the code was renewed): the page
    // says the link is no longer valid, and the lesson goes on with the built-in words, its
    // file offered to the student rather than sent, so that nothing typed is lost.
    if (response.status === 403) return builtIn;
    if (!response.ok) {
      return refused(`talmiro: the class server did not give the class's word list (${
          response.status})`);
    }
    const bytes = await bytesOf(response);
    if (!bytes) return refused("talmiro: the class's word list is larger than 4 MiB");
    const disposition = /filename="([^"]+)"/.exec(response.headers.get('Content-Disposition') || '');
    // The page cannot always hash the file itself (no crypto on plain HTTP): the server names
    // the list's digest, and the page's uploads name it back, so that each result is kept
    // under the list it was taught from.
    const digest = response.headers.get('X-Talmiro-List-Digest');
    if (digest && /^sha256:[0-9a-f]{64}$/.test(digest)) window.talmiroListDigest = digest;
    return { source: 'file', name: disposition ? disposition[1] : 'words.csv', bytes };
  }

  async function wordList() {
    const named = words !== null && words.trim() !== '';
    if (named && classCode) {
      // The class's results are kept under the class's list: no address may teach another.
      return refused("talmiro: a class's lesson takes the class's word list; the address " +
                     'cannot name another (words)');
    }
    if (named) return teachersFile();
    if (classCode) return classList();
    return builtIn;
  }

  window.talmiroWordList = wordList();
})();
