// Only the user who runs the server gets in: another local user's connection is refused on
// every route before anything runs (the server on IPv4 and on IPv6 loopback) and closed even
// when it sends nothing, a recorder port
// held by another user counts as no recorder, and requests that a browser marks as made by
// another site's page are refused, so such a page cannot play the recording in a media
// element. As root the other user is uid 65534 through setpriv; without root those cases are
// skipped. Needs port 9876: run in a network namespace.
'use strict';

const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const http = require('node:http');
const { describe, it, before, after, beforeEach } = require('node:test');
const { chromium } = require('playwright-core');
const { ServerProcess } = require('./support/server_process');
const { StandIn, answer } = require('./support/stand_in');
const { Child } = require('./support/children');
const { writeWav } = require('./support/wav');

const PORT = 28481;
const IPV6_PORT = 28482;
const OTHER_SITE_PORT = 28483;
const OTHER_USER = ['setpriv', '--reuid', '65534', '--regid', '65534', '--clear-groups'];
const NEEDS_ROOT = process.getuid() === 0 ? false : 'switching to another user needs root';
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

// Every kind of route, with the status its user's own request gets from the recorder stand-in
// (and, for the audio, a WAV file in the data folder).
const ROUTES = [
  ['GET', '/app', 200], ['GET', '/app/app.js', 200], ['GET', '/api/status', 200], ['GET', '/api/events', 200],
  ['GET', '/api/audio', 200], ['GET', '/api/transcript', 404], ['POST', '/api/start', 200], ['POST', '/api/stop', 200],
];

// One request with curl, as this user or as the other one: { status, body }. The events
// stream never ends, so curl gives up after a moment and reports what it had.
function curl(otherUser, method, url, headers = {}) {
  const args = ['-s', '-g', '-o', '-', '-w', '\n%{http_code}', '--max-time', '2', '-X', method, ...(method === 'POST' ? ['-d', ''] : []),
    ...Object.entries(headers).flatMap(([name, value]) => ['-H', `${name}: ${value}`]), url];
  const command = otherUser ? [...OTHER_USER, 'curl', ...args] : ['curl', ...args];
  return new Promise((resolve) => {
    execFile(command[0], command.slice(1), { encoding: 'utf8' }, (error, stdout) => {
      const end = stdout.lastIndexOf('\n');
      resolve({ status: Number(stdout.slice(end + 1)), body: stdout.slice(0, end) });
    });
  });
}

// The status of one request with Node's client, taken as soon as the headers are in.
function status(port, method, target, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, method, path: target, agent: false,
      headers: { host: `127.0.0.1:${port}`, ...headers } });
    request.on('error', reject);
    request.on('response', (response) => { resolve(response.statusCode); request.destroy(); });
    request.end();
  });
}

// A server of the other user on port 9876 that answers every request as a recorder would and
// prints "request …" for each.
function otherUsersServer(host, ipv6Only) {
  return new Child(OTHER_USER[0], [...OTHER_USER.slice(1), process.execPath, '-e', `
    require('node:http').createServer((request, response) => {
      console.log('request ' + request.method + ' ' + request.url);
      response.setHeader('content-type', 'application/json');
      response.end('{"status":"recording"}');
    }).listen({ port: 9876, host: ${JSON.stringify(host)}, ipv6Only: ${ipv6Only} }, () => console.log('listening'));`]);
}

describe('local trust', () => {
  const journal = [];
  const recorderRoutes = {
    'GET /status': answer(200, { status: 'idle' }),
    'POST /start': answer(200, { status: 'recording' }),
    'POST /stop': answer(200, { status: 'idle' }),
  };
  let recorder; let server; let ipv6Server;

  before(async () => {
    recorder = await new StandIn({ name: 'recorder', port: 9876, routes: recorderRoutes, journal }).listen();
    server = await new ServerProcess({ port: PORT }).start();
    ipv6Server = await new ServerProcess({ port: IPV6_PORT, env: { HOSTNAME: '::1' } }).start();
    for (const each of [server, ipv6Server]) writeWav(each.dataDir, 32000, Buffer.alloc(32000)); // one second of silence
  });

  after(async () => {
    await Promise.all([server.stop(), ipv6Server.stop()]);
    await recorder.close();
  });

  beforeEach(() => { journal.length = 0; });

  it('refuses every route to another user, on IPv4 and IPv6, and serves its own user', { skip: NEEDS_ROOT }, async () => {
    for (const [host, port] of [['127.0.0.1', PORT], ['[::1]', IPV6_PORT]]) {
      const origin = { origin: `http://${host}:${port}` };
      for (const [method, target, own] of ROUTES) {
        const url = `http://${host}:${port}${target}`;
        const refused = await curl(true, method, url, origin);
        assert.deepEqual([refused.status, JSON.parse(refused.body)], [403, { error: 'Conexão de outro usuário não permitida' }], `${method} ${url}`);
        assert.deepEqual(journal, [], `another user's ${method} ${url} reached the recorder`);
        assert.equal((await curl(false, method, url, origin)).status, own, `${method} ${url} of the user`);
        journal.length = 0;
      }
    }
  });

  it('closes another user\'s connection as soon as its owner is known, before any request', { skip: NEEDS_ROOT }, async () => {
    const silent = new Child(OTHER_USER[0], [...OTHER_USER.slice(1), process.execPath, '-e', `
      const socket = require('node:net').connect(${PORT}, '127.0.0.1');
      const timer = setTimeout(() => { console.log('still open'); process.exit(0); }, 10000);
      socket.on('close', () => { clearTimeout(timer); console.log('closed'); });
      socket.on('error', () => {});`]);
    assert.equal(await silent.waitForLine(/^(closed|still open)$/, 20000), 'closed');
    await silent.exited;
  });

  it('treats a recorder port held by another user as no recorder', { skip: NEEDS_ROOT }, async () => {
    await recorder.close();
    const squatter = otherUsersServer('127.0.0.1', false);
    try {
      await squatter.waitForLine(/^listening$/);
      for (const [method, target] of [['GET', '/api/status'], ['POST', '/api/start'], ['POST', '/api/stop']]) {
        const reply = await curl(false, method, `http://127.0.0.1:${PORT}${target}`, { origin: `http://127.0.0.1:${PORT}` });
        assert.deepEqual([reply.status, JSON.parse(reply.body).recorder], [503, 'not_running'], `${method} ${target}`);
      }
      assert.doesNotMatch(squatter.output, /request/);
    } finally {
      await squatter.stop();
      recorder = await new StandIn({ name: 'recorder', port: 9876, routes: recorderRoutes, journal }).listen();
    }
    // Beside the user's recorder another user may hold only an IPv6-only wildcard, which never
    // takes the connection: the recorder stays the user's.
    const beside = otherUsersServer('::', true);
    try {
      await beside.waitForLine(/^listening$/);
      const reply = await curl(false, 'GET', `http://127.0.0.1:${PORT}/api/status`);
      assert.deepEqual([reply.status, JSON.parse(reply.body).recorder], [200, 'idle']);
    } finally {
      await beside.stop();
    }
  });

  it('refuses what a browser marks as another site\'s, unless it carries its own origin', async () => {
    const own = `http://127.0.0.1:${PORT}`;
    const cases = [
      [{ 'sec-fetch-site': 'cross-site' }, false], [{ 'sec-fetch-site': 'same-site' }, false],
      [{ 'sec-fetch-site': 'cross-site', origin: 'http://evil.example' }, false],
      [{ 'sec-fetch-site': 'same-site', origin: `http://127.0.0.1:${PORT + 9}` }, false],
      [{}, true], [{ 'sec-fetch-site': 'same-origin' }, true], [{ 'sec-fetch-site': 'none' }, true],
      [{ 'sec-fetch-site': 'cross-site', origin: own }, true], [{ 'sec-fetch-site': 'same-site', origin: `http://localhost:${PORT}` }, true],
    ];
    for (const [method, target, expected] of ROUTES.filter(([method]) => method === 'GET')) {
      for (const [headers, allowed] of cases) {
        journal.length = 0;
        const got = await status(PORT, method, target, headers);
        assert.equal(got, allowed ? expected : 403, `${target} with ${JSON.stringify(headers)}`);
        if (!allowed) assert.deepEqual(journal, [], `${target} with ${JSON.stringify(headers)} reached the recorder`);
      }
    }
    for (const mark of ['same-origin', 'cross-site']) {
      assert.equal(await status(PORT, 'POST', '/api/stop', { 'sec-fetch-site': mark, origin: own }), 200, mark);
    }
  });

  it('lets no page of another site load the recording into a media element', async () => {
    const otherSite = http.createServer((request, response) => {
      response.writeHead(200, { 'content-type': 'text/html' });
      response.end('<!doctype html><title>outra</title>');
    });
    await new Promise((resolve) => otherSite.listen(OTHER_SITE_PORT, '127.0.0.1', resolve));
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
    const load = (page, src) => page.evaluate((source) => new Promise((resolve) => {
      const audio = new Audio();
      audio.onloadedmetadata = () => resolve('loadedmetadata');
      audio.onerror = () => resolve('error');
      setTimeout(() => resolve('no answer'), 10000);
      audio.src = source;
    }), src);
    try {
      const page = await browser.newPage();
      for (const site of [`http://localhost:${OTHER_SITE_PORT}/`, `http://127.0.0.1:${OTHER_SITE_PORT}/`]) {
        journal.length = 0;
        await page.goto(site);
        assert.equal(await load(page, `http://127.0.0.1:${PORT}/api/audio`), 'error', `a page of ${site}`);
        assert.deepEqual(journal, [], `a page of ${site} reached the recorder`);
      }
      await page.goto(`http://127.0.0.1:${PORT}/app`);
      assert.equal(await load(page, '/api/audio'), 'loadedmetadata', 'the server\'s own page');
    } finally {
      await browser.close();
      await new Promise((resolve) => otherSite.close(resolve));
    }
  });
});
