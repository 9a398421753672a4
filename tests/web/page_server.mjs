// A loopback web server for the page's tests and benchmarks: the page's static files, and the
// two addresses of the class server that the page calls, which record what they receive. It
// can play a class server that refuses, one that has stopped, and one that never answers.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
};

// `root`: the page's folder. `scoresStatus`: what the class server answers to a score file.
// `isolated`: the page is served cross-origin isolated (COOP and COEP), which gives it a finer
// clock. `base`: the path the page is served under ("/talmiro/"); nothing answers outside it.
// `cacheable`: the files may be kept by the browser (which lets it keep the page for Back and
// Forward); by default they are sent "no-store".
//
// Settable on the returned server as the test goes:
//   scoresStatus  the answer to a score file
//   scoresReason  the body of that answer (the class server's one-line reason)
//   classCodes    when set, the only class codes the server takes (others: 403, as an old one)
//   files         more files by path ('/lists/three.csv'), their bytes, served before the folder's
//   classWords    the class's word list that GET api/words answers with; null: 404
//   api           'answer'; 'stopped': every API request is cut off unanswered, as by a server
//                 that is not running; 'silent': score files are read and never answered
export async function startPageServer(root, { scoresStatus = 200, isolated = false, base = '/',
                                              cacheable = false } = {}) {
  const server = {
    // { classCode, closed, contentType, bytes, details, stored } of every score file received
    scores: [],
    started: [],  // the class code of every lesson that said it started
    loggedIn: [],  // "LOGIN SECTION" of every student the page said had logged in
    scoresStatus,
    scoresReason: '',
    classCodes: null,
    api: 'answer',
    silent: [],   // the responses of score files left unanswered
    files: {},
    classWords: null,
    wordsAsked: [],  // the class code of every request for the class's list
    stored() { return this.scores.filter((s) => s.stored); },
  };
  const http = createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    if (!url.pathname.startsWith(base)) {
      response.writeHead(404).end();
      return;
    }
    const path = '/' + url.pathname.slice(base.length);
    if (request.method === 'POST' && path.startsWith('/api/')) {
      if (server.api === 'stopped') {
        request.socket.destroy();
        return;
      }
      const chunks = [];
      request.on('data', (chunk) => chunks.push(chunk));
      request.on('end', () => {
        const classCode = url.searchParams.get('class');
        const known = !server.classCodes || server.classCodes.includes(classCode);
        if (path === '/api/scores') {
          const status = known ? server.scoresStatus : 403;
          // The replies the page sends after the file, `details` bytes, kept apart from it as
          // the class server keeps them.
          const body = Buffer.concat(chunks);
          const detailBytes = Number(url.searchParams.get('details') || 0);
          server.scores.push({ classCode, closed: url.searchParams.get('closed'),
                               contentType: request.headers['content-type'],
                               bytes: body.subarray(0, body.length - detailBytes),
                               details: body.subarray(body.length - detailBytes).toString(),
                               stored: server.api === 'answer' && status < 300 });
          if (server.api === 'silent') {
            server.silent.push(response);
            return;
          }
          response.writeHead(status).end(server.scoresReason);
        } else if (path === '/api/started') {
          // The page says a lesson started, then, once the login is done, who logged in.
          const login = url.searchParams.get('login');
          if (login === null) {
            server.started.push(classCode);
          } else {
            server.loggedIn.push(`${login} ${url.searchParams.get('section')}`);
          }
          response.writeHead(known ? 204 : 403).end();
        } else {
          response.writeHead(404).end();
        }
      });
      return;
    }
    if (request.method === 'GET' && path === '/api/words') {
      server.wordsAsked.push(url.searchParams.get('class'));
      if (server.classWords === null) {
        response.writeHead(404).end();
      } else {
        response.writeHead(200, { 'Content-Type': 'text/csv; charset=utf-8',
                                  'Content-Disposition': 'attachment; filename="class.csv"' });
        response.end(server.classWords);
      }
      return;
    }
    if (server.files[path] !== undefined) {
      response.writeHead(200, { 'Content-Type': 'text/csv', 'Cache-Control': 'no-store' });
      response.end(server.files[path]);
      return;
    }
    const file = normalize(join(root, path === '/' ? '/index.html' : path));
    if (!file.startsWith(normalize(root))) {
      response.writeHead(403).end();
      return;
    }
    readFile(file).then((body) => {
      const headers = { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
                        'Cache-Control': cacheable ? 'no-cache' : 'no-store' };
      if (isolated) {
        headers['Cross-Origin-Opener-Policy'] = 'same-origin';
        headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
      }
      response.writeHead(200, headers);
      response.end(body);
    }, () => response.writeHead(404).end());
  });
  await new Promise((resolve) => http.listen(0, '127.0.0.1', resolve));
  server.origin = `http://127.0.0.1:${http.address().port}`;
  server.url = server.origin + base;
  server.close = () => new Promise((resolve) => {
    for (const response of server.silent) response.destroy();
    http.closeAllConnections();
    http.close(resolve);
  });
  return server;
}
