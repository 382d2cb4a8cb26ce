// The server as the shell sees it: the page under /app soon after the start, the refusal of
// a HOSTNAME that is not loopback, and the Host check on its routes.
'use strict';

const assert = require('node:assert/strict');
const { describe, it, before, after } = require('node:test');
const { ServerProcess, runServerToEnd } = require('./support/server_process');
const net = require('node:net');
const { request } = require('./support/http_client');

const PORT = 28471;

describe('the server', () => {
  let server;
  before(async () => { server = await new ServerProcess({ port: PORT }).start(); });
  after(() => server.stop());

  // The shell's probe waits up to 2 s for each reply; how long Node.js itself takes to start
  // depends on the machine's load, so the time counts from the server's ready line.
  it('serves the page under /app within 2 s once it listens', async () => {
    const late = new ServerProcess({ port: PORT + 1 });
    try {
      await late.start();
      const started = performance.now();
      const reply = await request(PORT + 1, 'GET', '/app');
      assert.ok(performance.now() - started < 2000, 'answered only after 2 s');
      assert.equal(reply.status, 200);
      assert.match(reply.headers['content-type'], /^text\/html/);
      assert.match(reply.body.toString(), /<button id="start"[^>]*>Iniciar<\/button>/);
    } finally {
      await late.stop();
    }
  });

  it('answers the shell\'s readiness probe in its first read', async () => {
    const first = await new Promise((resolve, reject) => {
      const socket = net.connect(PORT, '127.0.0.1', () => {
        socket.write(`GET /app HTTP/1.1\r\nHost: 127.0.0.1:${PORT}\r\nConnection: close\r\n\r\n`);
      });
      socket.once('data', (chunk) => { socket.destroy(); resolve(chunk.toString('latin1')); });
      socket.on('error', reject);
    });
    assert.match(first, /^HTTP\/1\.1 200 /);
  });

  it('serves the page assets and sends / to /app', async () => {
    for (const [target, type] of [['/app/app.js', /^text\/javascript/], ['/app/app.css', /^text\/css/]]) {
      const reply = await request(PORT, 'GET', target);
      assert.equal(reply.status, 200, target);
      assert.match(reply.headers['content-type'], type);
    }
    const root = await request(PORT, 'GET', '/');
    assert.deepEqual([root.status, root.headers.location], [302, '/app']);
    for (const target of ['/app/../server.js', '/app/index.html/', '/lib/settings.js', '/app/missing.js']) {
      assert.equal((await request(PORT, 'GET', target)).status, 404, target);
    }
  });

  it('refuses every route under a Host other than its own', async () => {
    const hosts = ['evil.example:28471', '127.0.0.1:9999', '127.0.0.1', 'localhost.evil.example:28471', '192.168.1.4:28471'];
    for (const host of hosts) {
      for (const [method, target] of [['GET', '/app'], ['GET', '/api/status'], ['GET', '/api/events'], ['GET', '/api/transcript']]) {
        const reply = await request(PORT, method, target, { host });
        assert.equal(reply.status, 403, `${method} ${target} with Host ${host}`);
      }
    }
    for (const host of [`localhost:${PORT}`, `LOCALHOST:${PORT}`, `127.0.0.1:${PORT}`]) {
      assert.equal((await request(PORT, 'GET', '/app', { host })).status, 200, host);
    }
  });
});

describe('the settings', () => {
  it('refuses to start on a HOSTNAME that is not a loopback address, with one line', async () => {
    for (const hostname of ['0.0.0.0', '::', '10.0.0.5', 'example.com', '127.0.0.1.example.com', '']) {
      const run = await runServerToEnd({ HOSTNAME: hostname });
      assert.equal(run.code, 1, hostname);
      assert.equal(run.stdout, '', hostname);
      assert.equal(run.stderr, `[servidor] HOSTNAME nao e um endereco de loopback: ${JSON.stringify(hostname)}\n`);
    }
  });

  it('refuses a PORT that is not a port number', async () => {
    for (const port of ['0', '65536', 'abc', '38 47', '']) {
      const run = await runServerToEnd({ PORT: port });
      assert.equal(run.code, 1, port);
      assert.match(run.stderr, /^\[servidor\] PORT invalida: .*\n$/);
    }
  });
});
