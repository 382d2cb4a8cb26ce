// The real server and the real tallyrec on a machine shared with other users: with TMPDIR
// unset both keep the meeting in the user's own state folder inside the home (where a reboot
// does not empty it and nobody else can create it first), and another user who keeps hundreds
// of connections open to both ports costs the user nothing. A tone plays into the tests'
// PulseAudio daemon; the recorder streams to the TLS stand-in of the speech service, and the
// server takes its token from an HTTPS stand-in of the token endpoint. The other user is uid
// 65534 through setpriv (root only). Needs port 9876: run in a network namespace.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { ServerProcess } = require('./support/server_process');
const { StandIn, answer } = require('./support/stand_in');
const { makeTestCa } = require('./support/test_ca');
const { Child } = require('./support/children');
const { request, post } = require('./support/http_client');

const PORT = 28486;
const TOKEN = 'tok-home-5e21';
const OTHER_USER = ['setpriv', '--reuid', '65534', '--regid', '65534', '--clear-groups'];
const NEEDS_ROOT = process.getuid() === 0 ? false : 'switching to another user needs root';
// Handed to the other user's Python as source text: that user may not be able to read the checkout.
const FLOOD = fs.readFileSync(path.join(__dirname, '..', '..', 'tests', 'standins', 'connection_flood.py'), 'utf8');
const SHARED_FOLDER = '/tmp/agente-orvane';
const SANITIZER_MARKS = /Sanitizer|runtime error:/;
// An idle null sink may take this long to lower its latency for a fast monitor recorder.
const LATENCY_SETTLE_MS = 2500;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What stands at the path and, for a folder, each entry with its size and time: enough to see
// that nothing was written there.
function snapshot(folder) {
  let info;
  try {
    info = fs.lstatSync(folder);
  } catch {
    return null;
  }
  if (!info.isDirectory()) return { mode: info.mode, mtimeMs: info.mtimeMs };
  let names = [];
  try {
    names = fs.readdirSync(folder).sort();
  } catch {
    // another user's private folder: its own times still tell
  }
  return { mode: info.mode, mtimeMs: info.mtimeMs,
    entries: names.map((name) => { const each = fs.lstatSync(path.join(folder, name)); return [name, each.size, each.mtimeMs]; }) };
}

describe('on a shared machine', () => {
  const pulse = process.env.PULSE_SERVER;
  const children = [];
  let work; let home; let ca; let tokenEndpoint; let recorder; let server; let tone;

  const child = (...args) => { const started = new Child(...args); children.push(started); return started; };
  const api = (method, target) => (method === 'POST' ? post(PORT, target) : request(PORT, method, target));

  before(async () => {
    assert.ok(process.env.TALLYREC, 'TALLYREC names the recorder program');
    assert.ok(pulse, 'PULSE_SERVER names the tests\' PulseAudio daemon');
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'backend-shared-'));
    home = path.join(work, 'home');
    fs.mkdirSync(home);
    fs.mkdirSync(path.join(work, 'no-certs'));

    ca = makeTestCa();
    tokenEndpoint = await new StandIn({ name: 'token', tls: { cert: ca.cert, key: ca.key },
      routes: { 'GET /v3/token?expires_in_seconds=600': answer(200, { token: TOKEN }) } }).listen();
    const speech = child('/usr/bin/python3', [path.join(__dirname, 'support', 'speech_service.py')]);
    const speechCa = (await speech.waitForLine(/^ca /)).slice(3);
    const speechPort = (await speech.waitForLine(/^port /)).slice(5);

    // Both programs as the shell starts them from a desktop session without TMPDIR.
    const session = { ...process.env, HOME: home };
    for (const name of ['TMPDIR', 'XDG_STATE_HOME', 'ASSEMBLYAI_API_KEY']) delete session[name];
    recorder = child(process.env.TALLYREC, [], { env: { ...session, PULSE_SERVER: pulse, SSL_CERT_FILE: speechCa,
      SSL_CERT_DIR: path.join(work, 'no-certs'), ORVANE_SPEECH_HOST: `127.0.0.1:${speechPort}` } });
    await recorder.waitForLine(/^\[tallyrec\] http em 127\.0\.0\.1:9876/);
    server = await new ServerProcess({ port: PORT, tmpdir: work, env: { HOME: home, TMPDIR: undefined, XDG_STATE_HOME: undefined,
      ASSEMBLYAI_API_KEY: 'key-home', ORVANE_SPEECH_HOST: `127.0.0.1:${tokenEndpoint.port}`, NODE_EXTRA_CA_CERTS: ca.caFile } }).start();

    tone = path.join(work, 'tone.wav');
    await child('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', tone, 'synth', '30', 'sine', '440', 'vol', '0.5']).exited;
    child('pacat', ['--server', pulse, '--record', '--device=spk1.monitor', '--latency-msec=20', '--rate=48000']);
    await sleep(LATENCY_SETTLE_MS);
  });

  after(async () => {
    if (server) await server.stop();
    for (const started of children.reverse()) await started.stop(started === recorder ? 'SIGKILL' : 'SIGTERM');
    if (tokenEndpoint) await tokenEndpoint.close();
    if (ca) ca.cleanup();
    if (work) fs.rmSync(work, { recursive: true, force: true });
    if (recorder) assert.doesNotMatch(recorder.output, SANITIZER_MARKS);
  });

  it('records into the state folder of the user\'s home when TMPDIR is unset, and serves it from there', async () => {
    const shared = snapshot(SHARED_FOLDER);
    const folder = path.join(home, '.local', 'state', 'agente-orvane');
    const started = await api('POST', '/api/start');
    assert.equal(started.status, 200, started.body.toString());
    const playing = child('paplay', ['--server', pulse, '--latency-msec=20', '--device=spk1', tone]);
    const wav = path.join(folder, 'reuniao_audio.wav');
    const deadline = Date.now() + 30000;
    while ((!fs.existsSync(wav) || fs.statSync(wav).size < 44 + 3 * 32000) && Date.now() < deadline) await sleep(100);
    const stopped = await api('POST', '/api/stop');
    await playing.stop();
    assert.equal(stopped.status, 200, stopped.body.toString());

    for (const made of [path.join(home, '.local'), path.join(home, '.local', 'state'), folder]) {
      assert.equal(fs.statSync(made).mode & 0o777, 0o700, made);
    }
    assert.ok(!fs.existsSync(path.join(work, 'agente-orvane')), 'nothing in the tests\' TMPDIR');
    const recorded = fs.readFileSync(wav);
    const served = await api('GET', '/api/audio');
    assert.equal(served.status, 200);
    assert.ok(recorded.length > 44 + 3 * 32000);
    assert.equal(served.body.readUInt32LE(40), recorded.length - 44);
    assert.ok(served.body.subarray(44).equals(recorded.subarray(44)), 'the audio served is the recording');
    const transcript = JSON.parse(fs.readFileSync(path.join(folder, 'live_transcript.json'), 'utf8'));
    assert.equal(transcript.recording, false);
    assert.ok(transcript.turns.length > 0, 'the service\'s turns reached the transcript in the same folder');
    assert.deepEqual(snapshot(SHARED_FOLDER), shared, `${SHARED_FOLDER} was touched`);
  });

  it('answers the user\'s start and stop while another user holds hundreds of connections to both ports', { skip: NEEDS_ROOT }, async () => {
    const flood = spawn(OTHER_USER[0], [...OTHER_USER.slice(1), '/usr/bin/python3', '-c', FLOOD, '9876', '600', String(PORT), '600'],
      { stdio: ['pipe', 'pipe', 'inherit'] });
    let output = '';
    flood.stdout.setEncoding('utf8');
    const ended = new Promise((resolve) => flood.on('exit', resolve));
    await new Promise((resolve, reject) => {
      flood.stdout.on('data', (text) => { output += text; if (output.includes('holding\n')) resolve(); });
      ended.then((code) => reject(new Error(`the other user's client ended with ${code} before holding its connections`)));
    });
    try {
      for (const [method, target, state] of [['GET', '/api/status', 'idle'], ['POST', '/api/start', 'recording'], ['POST', '/api/stop', 'idle']]) {
        const reply = await api(method, target);
        assert.deepEqual([reply.status, JSON.parse(reply.body).recorder], [200, state], `${method} ${target}: ${reply.body}`);
      }
    } finally {
      flood.stdin.end();
      await ended;
    }
    const held = output.split('\n').filter((line) => line.startsWith('{')).map((line) => JSON.parse(line));
    console.log(`another user's connections: ${JSON.stringify(held)}`);
    assert.deepEqual(held.map((each) => each.port), [9876, PORT]);
    for (const each of held) assert.ok(each.closed_by_server >= 600, `port ${each.port} kept another user's connections`);
  });
});
