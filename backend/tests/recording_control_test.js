// Starting, stopping and downloading through the server, against a stand-in of the recorder's
// control interface on 127.0.0.1:9876 and a local HTTPS stand-in of the token endpoint
// (trusted through NODE_EXTRA_CA_CERTS). Needs port 9876: run in a network namespace.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, it, before, after, beforeEach } = require('node:test');
const http = require('node:http');
const { ServerProcess, BACKEND_DIR } = require('./support/server_process');
const { request, json } = require('./support/http_client');
const { unusedPort } = require('./support/unused_port');
const { StandIn, answer, replyJson } = require('./support/stand_in');
const { makeTestCa } = require('./support/test_ca');
const { writeWav } = require('./support/wav');

const PORT = 28473;
const DUAL_STACK_LOCALHOST = path.join(__dirname, 'support', 'dual_stack_localhost.js');
const KEY = 'key-7f3e9a1c-secret';
const TOKEN = 'tok-51d0c2e8-secret';
const RECORDING = { status: 'recording' };
const IDLE = { status: 'idle' };

function residentMiB(server) {
  const status = fs.readFileSync(`/proc/${server.child.pid}/status`, 'utf8');
  return Number(/^VmRSS:\s+(\d+) kB/m.exec(status)[1]) / 1024;
}

// A download of /api/audio that reads its first bytes, then nothing more.
function stalledDownload(port) {
  return new Promise((resolve, reject) => {
    const outgoing = http.get({ host: '127.0.0.1', port, path: '/api/audio', headers: { host: `127.0.0.1:${port}` }, agent: false }, (response) => {
      response.once('data', () => { response.pause(); resolve(outgoing); });
    });
    outgoing.on('error', reject);
  });
}

describe('recording through the server', () => {
  const journal = [];
  const recorderRoutes = {};
  const tokenRoutes = {};
  const replies = [];
  let ca; let recorder; let tokenEndpoint; let withKey; let withoutKey; let untrusting;

  const recorderRequests = () => journal.filter((entry) => entry.stand_in === 'recorder');
  const call = async (server, method, target) => {
    const reply = await json(server.port, method, target);
    replies.push(JSON.stringify(reply.body));
    return reply;
  };
  const tokenFile = (server) => path.join(server.dataDir, 'stream_token.txt');

  before(async () => {
    ca = makeTestCa();
    recorder = await new StandIn({ name: 'recorder', port: 9876, routes: recorderRoutes, journal }).listen();
    tokenEndpoint = await new StandIn({ name: 'token', tls: { cert: ca.cert, key: ca.key }, routes: tokenRoutes, journal }).listen();
    const speech = { ORVANE_SPEECH_HOST: `127.0.0.1:${tokenEndpoint.port}`, ASSEMBLYAI_API_KEY: KEY };
    withKey = await new ServerProcess({ port: PORT, env: { ...speech, NODE_EXTRA_CA_CERTS: ca.caFile } }).start();
    untrusting = await new ServerProcess({ port: PORT + 1, env: speech }).start();
    withoutKey = await new ServerProcess({ port: PORT + 2 }).start();
  });

  after(async () => {
    const printed = [withKey, untrusting, withoutKey].map((server) => server.output()).join('\n');
    await Promise.all([withKey, untrusting, withoutKey].map((server) => server.stop()));
    await Promise.all([recorder.close(), tokenEndpoint.close()]);
    ca.cleanup();
    for (const secret of [KEY, TOKEN]) {
      assert.ok(!printed.includes(secret), 'a secret in what the server printed');
      assert.ok(!replies.some((body) => body.includes(secret)), 'a secret in a reply');
    }
  });

  beforeEach(() => {
    journal.length = 0;
    for (const routes of [recorderRoutes, tokenRoutes]) for (const name of Object.keys(routes)) delete routes[name];
    for (const server of [withKey, untrusting, withoutKey]) {
      for (const name of ['stream_token.txt', 'reuniao_audio.wav']) fs.rmSync(path.join(server.dataDir, name), { force: true });
    }
  });

  it('with the key: token, then the token file, then the start', async () => {
    let fileAtStart = null;
    tokenRoutes['GET /v3/token?expires_in_seconds=600'] = answer(200, { token: TOKEN, expires_in_seconds: 600 });
    recorderRoutes['POST /start'] = (request, response) => {
      fileAtStart = fs.readFileSync(tokenFile(withKey), 'utf8');
      replyJson(response, 200, RECORDING);
    };
    const reply = await call(withKey, 'POST', '/api/start');
    assert.equal(reply.status, 200);
    assert.equal(reply.body.recorder, 'recording');
    assert.equal(typeof reply.body.since, 'number');
    assert.deepEqual(journal.map((entry) => `${entry.stand_in} ${entry.method} ${entry.url}`),
      ['token GET /v3/token?expires_in_seconds=600', 'recorder POST /start']);
    assert.equal(journal[0].headers.authorization, KEY);
    assert.equal(journal[1].headers.origin, undefined, 'the recorder serves programs, not pages');
    assert.equal(fileAtStart, TOKEN);
    assert.equal(fs.statSync(tokenFile(withKey)).mode & 0o777, 0o600);
    assert.equal(fs.statSync(withKey.dataDir).mode & 0o777, 0o700);
    assert.deepEqual(fs.readdirSync(withKey.dataDir), ['stream_token.txt']);
  });

  it('a failed token request says what failed, and leaves no file and no start', async () => {
    const keyFile = path.join(BACKEND_DIR, '.env.local');
    const checkTheKey = `Confira a linha ASSEMBLYAI_API_KEY no arquivo ${keyFile} (ou ASSEMBLYAI_API_KEY no ambiente`;
    const cases = [
      [withKey, answer(401, { error: 'Invalid API key' }), /^O serviço de transcrição recusou a chave ASSEMBLYAI_API_KEY \(status 401\)$/, checkTheKey],
      [withKey, answer(403, { error: 'Forbidden' }), /^O serviço de transcrição recusou a chave ASSEMBLYAI_API_KEY \(status 403\)$/, checkTheKey],
      [withKey, answer(500, { error: 'down' }), /^Falha ao obter token: status 500$/, undefined],
      [withKey, (request, response) => { response.writeHead(200); response.end(`{"token": "${TOKEN}"`); }, /^JSON do token: /, undefined],
      [withKey, answer(200, { token: 42 }), /^Resposta sem campo token$/, undefined],
      // A certificate that Node's roots do not vouch for is refused: verification is always on.
      [untrusting, answer(200, { token: TOKEN }),
        /^Não foi possível conectar ao serviço de transcrição em 127\.0\.0\.1:\d+: o certificado do servidor não pôde ser verificado$/, undefined],
    ];
    for (const [server, handler, message, hint] of cases) {
      journal.length = 0;
      tokenRoutes['GET /v3/token?expires_in_seconds=600'] = handler;
      recorderRoutes['POST /start'] = answer(200, RECORDING);
      const reply = await call(server, 'POST', '/api/start');
      assert.equal(reply.status, 502);
      assert.match(reply.body.error, message);
      if (hint === undefined) assert.equal(reply.body.hint, undefined);
      else assert.ok(reply.body.hint.startsWith(hint) && reply.body.hint.includes('sem aspas'), reply.body.hint);
      assert.deepEqual(recorderRequests(), [], 'the recorder was asked to start');
      assert.deepEqual(fs.readdirSync(server.dataDir), [], 'a file was left');
    }
  });

  it('a refused key written with quotes is said to carry them', async () => {
    const quoted = new ServerProcess({ port: PORT + 3, env: {
      ASSEMBLYAI_API_KEY: `"${KEY}"`, ORVANE_SPEECH_HOST: `127.0.0.1:${tokenEndpoint.port}`, NODE_EXTRA_CA_CERTS: ca.caFile } });
    try {
      await quoted.start();
      tokenRoutes['GET /v3/token?expires_in_seconds=600'] = answer(401, { error: 'Invalid API key' });
      const reply = await call(quoted, 'POST', '/api/start');
      assert.match(reply.body.hint, /^A chave lida está entre aspas, e as aspas passam a fazer parte dela\. Confira/);
      assert.equal(journal[0].headers.authorization, `"${KEY}"`);
    } finally {
      await quoted.stop();
    }
  });

  it('a token endpoint with no listener is named with the reason in words', async () => {
    const closedPort = await unusedPort();
    const unreachable = new ServerProcess({ port: PORT + 3, env: { ASSEMBLYAI_API_KEY: KEY, ORVANE_SPEECH_HOST: `127.0.0.1:${closedPort}` } });
    try {
      await unreachable.start();
      recorderRoutes['POST /start'] = answer(200, RECORDING);
      const reply = await call(unreachable, 'POST', '/api/start');
      assert.deepEqual([reply.status, reply.body.error], [502, `Não foi possível conectar ao serviço de transcrição em 127.0.0.1:${closedPort}: ` +
        'a conexão foi recusada (nenhum serviço atende nesse endereço)']);
      assert.deepEqual(recorderRequests(), []);
    } finally {
      await unreachable.stop();
    }
  });

  // A name that resolves to both loopback addresses, first to the one where nothing listens:
  // the token request goes on to the other address.
  for (const [order, listening] of [['6,4', '127.0.0.1'], ['4,6', '::1']]) {
    it(`a token endpoint named localhost (${order}) is reached on ${listening} alone`, async (t) => {
      const endpoint = new StandIn({ name: 'token', host: listening, tls: { cert: ca.cert, key: ca.key }, routes: tokenRoutes, journal });
      try {
        await endpoint.listen();
      } catch (error) {
        if (error.code === 'EADDRNOTAVAIL') return t.skip(`no ${listening} on this machine`);
        throw error;
      }
      const server = new ServerProcess({ port: PORT + 3, env: {
        ASSEMBLYAI_API_KEY: KEY, ORVANE_SPEECH_HOST: `localhost:${endpoint.port}`, NODE_EXTRA_CA_CERTS: ca.caFile,
        NODE_OPTIONS: `--require ${DUAL_STACK_LOCALHOST}`, LOCALHOST_ORDER: order } });
      try {
        await server.start();
        tokenRoutes['GET /v3/token?expires_in_seconds=600'] = answer(200, { token: TOKEN });
        recorderRoutes['POST /start'] = answer(200, RECORDING);
        const reply = await call(server, 'POST', '/api/start');
        assert.deepEqual([reply.status, reply.body.error], [200, undefined]);
        assert.deepEqual(journal.map((entry) => `${entry.stand_in} ${entry.url}`),
          ['token /v3/token?expires_in_seconds=600', 'recorder /start']);
      } finally {
        await server.stop();
        await endpoint.close();
      }
    });
  }

  it('without the key: the recorder decides, and its error text reaches the page with where the key goes', async () => {
    recorderRoutes['POST /start'] = answer(500, { error: 'Sem token local e sem ASSEMBLYAI_API_KEY' });
    const reply = await call(withoutKey, 'POST', '/api/start');
    assert.deepEqual([reply.status, reply.body.error], [502, 'Sem token local e sem ASSEMBLYAI_API_KEY']);
    assert.ok(reply.body.hint.includes(`no arquivo ${path.join(BACKEND_DIR, '.env.local')} `), reply.body.hint);
    assert.match(reply.body.hint, /ou defina ASSEMBLYAI_API_KEY no ambiente/);
    // Other refusals are not about the key.
    recorderRoutes['POST /start'] = answer(500, { error: 'Pasta de dados insegura: /tmp/x' });
    assert.equal((await call(withoutKey, 'POST', '/api/start')).body.hint, undefined);
    assert.deepEqual(journal.map((entry) => `${entry.stand_in} ${entry.url}`), ['recorder /start', 'recorder /start']);
    assert.equal(fs.existsSync(tokenFile(withoutKey)), false);
  });

  it('the recorder\'s error text stays on one log line, its control characters escaped', async () => {
    recorderRoutes['POST /start'] = answer(500, { error: 'garbage error\n[servidor] fake line\r\u001b[2K\u2028end' });
    await call(withoutKey, 'POST', '/api/start');
    const expected = '[servidor] falha em /api/start: garbage error\\n[servidor] fake line\\r\\u001b[2K\\u2028end';
    for (let waited = 0; !withoutKey.stderr.includes('garbage'); waited += 50) {
      assert.ok(waited < 5000, 'the failure was not logged');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.ok(withoutKey.stderr.split('\n').includes(expected), withoutKey.stderr);
  });

  it('a start that takes the recorder 9 s is still answered', async () => {
    recorderRoutes['POST /start'] = answer(200, RECORDING, 9000);
    const reply = await call(withoutKey, 'POST', '/api/start');
    assert.deepEqual([reply.status, reply.body.recorder], [200, 'recording']);
  });

  it('a stop, then the audio file as a download whose header declares what it holds', async () => {
    recorderRoutes['POST /stop'] = answer(200, IDLE);
    recorderRoutes['GET /status'] = answer(200, IDLE);
    const stopped = await call(withoutKey, 'POST', '/api/stop');
    assert.deepEqual([stopped.status, stopped.body.recorder, stopped.body.since], [200, 'idle', null]);
    const samples = Buffer.alloc(200000);
    for (let i = 0; i < samples.length; i += 2) samples.writeInt16LE((i * 37) % 30000 - 15000, i);
    const cases = [
      // [name, data size the file's header declares, bytes after the header, data size sent]
      ['complete', 200000, samples, 200000],
      ['cut by a kill', 0, samples, 200000],
      ['header ahead of the data', 400000, samples, 200000],
      ['half a sample at the end', 0, samples.subarray(0, 1001), 1000],
      ['no samples', 0, Buffer.alloc(0), 0],
    ];
    for (const [name, declared, data, sent] of cases) {
      const file = writeWav(withoutKey.dataDir, declared, data);
      const before = fs.readFileSync(file);
      const audio = await request(withoutKey.port, 'GET', '/api/audio');
      assert.equal(audio.status, 200, name);
      assert.equal(audio.headers['content-type'], 'audio/wav', name);
      assert.equal(audio.headers['content-disposition'], 'attachment; filename="reuniao_audio.wav"', name);
      assert.equal(Number(audio.headers['content-length']), 44 + sent, name);
      assert.deepEqual([audio.body.readUInt32LE(4), audio.body.readUInt32LE(40), audio.body.length], [36 + sent, sent, 44 + sent], name);
      assert.ok(audio.body.subarray(0, 4).equals(before.subarray(0, 4)) && audio.body.subarray(8, 40).equals(before.subarray(8, 40)), name);
      assert.ok(audio.body.subarray(44).equals(data.subarray(0, sent)), `${name}: the samples differ`);
      assert.ok(fs.readFileSync(file).equals(before), `${name}: the file in the data folder was changed`);
    }
  });

  it('no audio while a recording runs, nor without a WAV file', async () => {
    recorderRoutes['GET /status'] = answer(200, RECORDING);
    writeWav(withoutKey.dataDir, 0, Buffer.alloc(3200));
    assert.equal((await call(withoutKey, 'GET', '/api/audio')).status, 409);
    assert.deepEqual(recorderRequests().map((entry) => entry.url), ['/status']);
    recorderRoutes['GET /status'] = answer(200, IDLE);
    const file = path.join(withoutKey.dataDir, 'reuniao_audio.wav');
    for (const content of [null, Buffer.from('RIFF'), Buffer.alloc(3200, 1)]) {
      fs.rmSync(file, { force: true });
      if (content) fs.writeFileSync(file, content);
      assert.equal((await call(withoutKey, 'GET', '/api/audio')).status, 404, `${content && content.length} bytes`);
    }
  });

  it('a long audio file goes out in pieces: slow downloads do not fill the server\'s memory', async () => {
    recorderRoutes['GET /status'] = answer(200, IDLE);
    const file = writeWav(withoutKey.dataDir, 0, Buffer.alloc(0));
    fs.truncateSync(file, 300 * 1024 * 1024); // a sparse file: 300 MB of silence
    const before = residentMiB(withoutKey);
    const readers = await Promise.all(Array.from({ length: 10 }, () => stalledDownload(withoutKey.port)));
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const grown = residentMiB(withoutKey) - before;
    readers.forEach((reader) => reader.destroy());
    assert.ok(grown < 100, `10 stalled downloads of 300 MB took ${grown} MiB`);
  });

  it('the recorder\'s state, and since when it records', async () => {
    recorderRoutes['GET /status'] = answer(200, RECORDING);
    const first = await call(withoutKey, 'GET', '/api/status');
    const again = await call(withoutKey, 'GET', '/api/status');
    assert.equal(first.body.recorder, 'recording');
    assert.equal(again.body.since, first.body.since);
    recorderRoutes['GET /status'] = answer(200, IDLE);
    assert.deepEqual((await call(withoutKey, 'GET', '/api/status')).body, { recorder: 'idle', since: null, previous: false });
  });

  it('refuses a start or stop without its own Origin, before it reaches the recorder', async () => {
    recorderRoutes['POST /start'] = answer(200, RECORDING);
    recorderRoutes['POST /stop'] = answer(200, IDLE);
    const origins = [null, 'http://evil.example', 'null', `http://127.0.0.1:${PORT + 9}`, `https://127.0.0.1:${PORT}`];
    for (const target of ['/api/start', '/api/stop']) {
      for (const origin of origins) {
        const reply = await request(withKey.port, 'POST', target, origin ? { origin } : {});
        assert.equal(reply.status, 403, `${target} from ${origin}`);
      }
    }
    assert.deepEqual(journal, []);
    const own = await request(withoutKey.port, 'POST', '/api/stop', { origin: `http://localhost:${withoutKey.port}` });
    assert.equal(own.status, 200);
  });

  it('a recorder that is not running is said to be so', async () => {
    await recorder.close();
    try {
      for (const [method, target] of [['POST', '/api/start'], ['POST', '/api/stop'], ['GET', '/api/status']]) {
        const reply = await call(withoutKey, method, target);
        assert.deepEqual([reply.status, reply.body.recorder, reply.body.error], [503, 'not_running', 'O gravador não está em execução'], target);
      }
    } finally {
      recorder = await new StandIn({ name: 'recorder', port: 9876, routes: recorderRoutes, journal }).listen();
    }
  });
});
