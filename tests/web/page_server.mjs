// A loopback web server for the page's tests and benchmarks: the page's static files, and the
// two addresses of the class server that the page calls, which record what they receive.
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
// clock.
export async function startPageServer(root, { scoresStatus = 200, isolated = false } = {}) {
  const server = {
    scores: [],   // { classCode, contentType, bytes } of every score file received
    started: [],  // the class code of every lesson that said it started
    scoresStatus,
  };
  const http = createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    if (request.method === 'POST' && url.pathname.startsWith('/api/')) {
      const chunks = [];
      request.on('data', (chunk) => chunks.push(chunk));
      request.on('end', () => {
        const classCode = url.searchParams.get('class');
        if (url.pathname === '/api/scores') {
          server.scores.push({ classCode, contentType: request.headers['content-type'],
                               bytes: Buffer.concat(chunks) });
          response.writeHead(server.scoresStatus).end();
        } else if (url.pathname === '/api/started') {
          server.started.push(classCode);
          response.writeHead(204).end();
        } else {
          response.writeHead(404).end();
        }
      });
      return;
    }
    const path = url.pathname === '/' ? '/index.html' : url.pathname;
    const file = normalize(join(root, path));
    if (!file.startsWith(normalize(root))) {
      response.writeHead(403).end();
      return;
    }
    readFile(file).then((body) => {
      const headers = { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-store' };
      if (isolated) {
        headers['Cross-Origin-Opener-Policy'] = 'same-origin';
        headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
      }
      response.writeHead(200, headers);
      response.end(body);
    }, () => response.writeHead(404).end());
  });
  await new Promise((resolve) => http.listen(0, '127.0.0.1', resolve));
  server.url = `http://127.0.0.1:${http.address().port}/`;
  server.close = () => new Promise((resolve) => {
    http.closeAllConnections();
    http.close(resolve);
  });
  return server;
}
