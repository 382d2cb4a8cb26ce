// The live transcript as the page gets it: each complete rewrite of live_transcript.json
// becomes one event; an empty or cut-short file (caught in the middle of a rewrite) never
// reaches the page, and the last complete content stays, for the events and the download.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { ServerProcess } = require('./support/server_process');
const { request } = require('./support/http_client');
const { EventClient } = require('./support/event_client');

const PORT = 28485;
// Longer than the server's fallback poll, so that whatever the file held was seen.
const SETTLE_MS = 1200;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function transcriptFile(turns, recording = true) {
  return JSON.stringify({ recording, turns, updated: Date.now() / 1000 });
}

describe('the transcript feed', () => {
  let server; let file;
  before(async () => {
    server = await new ServerProcess({ port: PORT }).start();
    file = path.join(server.dataDir, 'live_transcript.json');
  });
  after(() => server.stop());

  it('passes on complete files only, and keeps the last one for the download', async () => {
    const client = await new EventClient(PORT).connect();
    try {
      const first = [{ final: true, speaker: 'A', text: 'bom dia' }, { final: false, speaker: 'B', text: 'ola "todos"\n' }];
      fs.writeFileSync(file, transcriptFile(first));
      assert.deepEqual(await client.event(0), { recording: true, turns: first });

      const second = [...first.slice(0, 1), { final: true, speaker: 'B', text: 'olá a todos' }];
      const complete = transcriptFile(second, false);
      for (const partial of ['', complete.slice(0, complete.length - 1), complete.slice(0, 20)]) {
        fs.writeFileSync(file, partial);
        await sleep(SETTLE_MS);
      }
      assert.equal(client.events.length, 1, 'an incomplete file reached the page');
      const download = await request(PORT, 'GET', '/api/transcript');
      assert.equal(download.status, 200);
      assert.equal(download.headers['content-type'], 'text/plain; charset=utf-8');
      assert.equal(download.headers['content-disposition'], 'attachment; filename="reuniao_transcricao.txt"');
      assert.equal(download.body.toString(), 'Falante A: bom dia\n\nFalante B: ola "todos"\n\n');

      fs.writeFileSync(file, complete);
      assert.deepEqual(await client.event(1), { recording: false, turns: second });
      assert.equal((await request(PORT, 'GET', '/api/transcript')).body.toString(), 'Falante A: bom dia\n\nFalante B: olá a todos\n');
    } finally {
      client.close();
    }
  });

  it('passes on the failure the recording met, in the recorder\'s words', async () => {
    const client = await new EventClient(PORT).connect();
    try {
      await client.event(0);
      const turns = [{ final: true, speaker: 'A', text: 'bom dia' }];
      fs.writeFileSync(file, JSON.stringify({ error: 'erro de conexao: HTTP error: 503 Service Unavailable', recording: false, turns, updated: 1.0 }));
      assert.deepEqual(await client.event(1), { recording: false, turns, error: 'erro de conexao: HTTP error: 503 Service Unavailable' });
    } finally {
      client.close();
    }
  });

  it('gives a newly connected page the last complete content at once', async () => {
    const turns = [{ final: true, speaker: 'C', text: 'tres' }];
    fs.writeFileSync(file, transcriptFile(turns));
    await sleep(SETTLE_MS);
    fs.writeFileSync(file, '{"recording":true,"tu');
    const client = await new EventClient(PORT).connect();
    try {
      assert.deepEqual(await client.event(0), { recording: true, turns });
    } finally {
      client.close();
    }
  });

  it('follows a data folder that was removed and made anew', async () => {
    const client = await new EventClient(PORT).connect();
    try {
      await client.event(0);
      fs.rmSync(server.dataDir, { recursive: true });
      for (let waited = 0; !fs.existsSync(server.dataDir); waited += 50) {
        assert.ok(waited < 5000, 'the server did not make the folder anew');
        await sleep(50);
      }
      assert.equal(fs.statSync(server.dataDir).mode & 0o777, 0o700);
      const turns = [{ final: false, speaker: 'A', text: 'de novo' }];
      fs.writeFileSync(file, transcriptFile(turns));
      assert.deepEqual(await client.event(1), { recording: true, turns });
    } finally {
      client.close();
    }
  });
});
