// Pages that stop reading the live transcript cost the server a bounded amount of memory:
// ten clients that never read, while the transcript is rewritten a thousand times, are
// dropped, and a page that reads gets every update all the same.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { ServerProcess } = require('./support/server_process');
const { EventClient } = require('./support/event_client');

const PORT = 28484;
const STALLED_CLIENTS = 10;
const UPDATES = 1000;
// About 40 kB a content: unbounded, each stalled client would hold some 40 MB.
const TURN_TEXT = 'palavra '.repeat(125);
const TURNS = 40;
// The server's own growth allowed on top of what it used before the clients came.
const GROWTH_BOUND_MB = 80;

// A kernel figure of the process in MB: VmRSS (now) or VmHWM (the peak).
function memoryMb(pid, field) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(status)[1]) / 1024;
}

// A client that asks for the events and never reads; resolves to the socket once connected.
function stalledClient() {
  return new Promise((resolve, reject) => {
    const socket = net.connect(PORT, '127.0.0.1', () => {
      socket.write(`GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:${PORT}\r\n\r\n`);
      resolve(socket);
    });
    socket.pause();
    socket.on('error', reject);
  });
}

// Reads what is left of `socket`: { ended, size } once the server has closed it (or, when it
// has not, after `waitMs` without its end), with the number of bytes it still delivered.
function drain(socket, waitMs = 5000) {
  return new Promise((resolve) => {
    let size = 0;
    const timer = setTimeout(() => resolve({ ended: false, size }), waitMs);
    socket.removeAllListeners('error');
    socket.on('error', () => {});
    socket.on('data', (chunk) => { size += chunk.length; });
    socket.on('close', () => { clearTimeout(timer); resolve({ ended: true, size }); });
    socket.resume();
  });
}

function transcript(update) {
  const turns = Array.from({ length: TURNS }, (unused, index) => ({ final: index < TURNS - 1, speaker: 'A', text: `${update} ${TURN_TEXT}` }));
  return JSON.stringify({ recording: true, turns, updated: update });
}

describe('the live transcript for clients that stop reading', () => {
  let server;
  before(async () => { server = await new ServerProcess({ port: PORT }).start(); });
  after(() => server.stop());

  it('drops them once their backlog passes its bound, and keeps serving the others', async (t) => {
    const file = path.join(server.dataDir, 'live_transcript.json');
    const pid = server.child.pid;
    const before = memoryMb(pid, 'VmRSS');
    const stalled = await Promise.all(Array.from({ length: STALLED_CLIENTS }, stalledClient));
    const reader = await new EventClient(PORT).connect();
    try {
      for (let update = 0; update < UPDATES; update += 1) {
        fs.writeFileSync(`${file}.new`, transcript(update));
        fs.renameSync(`${file}.new`, file);
        assert.equal((await reader.event(update)).turns[0].text.split(' ')[0], String(update));
      }
      const peak = memoryMb(pid, 'VmHWM');
      t.diagnostic(`server RSS before ${before.toFixed(1)} MB, peak ${peak.toFixed(1)} MB; ${STALLED_CLIENTS} stalled clients, ` +
        `${UPDATES} updates of ${(transcript(0).length / 1024).toFixed(0)} kB`);
      assert.ok(peak - before < GROWTH_BOUND_MB, `the server grew from ${before.toFixed(1)} MB to ${peak.toFixed(1)} MB`);
      for (const { ended, size } of await Promise.all(stalled.map((socket) => drain(socket)))) {
        assert.ok(ended, `a stalled client was kept; it got ${size} bytes`);
      }
    } finally {
      reader.close();
      for (const socket of stalled) socket.destroy();
    }
  });
});
