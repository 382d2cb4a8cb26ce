// One meeting recorded from the page in a real browser (Chromium driven by playwright-core)
// against the real server and the real tallyrec: a tone plays into the tests' PulseAudio
// daemon, the recorder streams it to the TLS stand-in of the speech service, which answers
// with turns. The server takes the token from a local HTTPS stand-in of the token endpoint;
// a server without the key shows the recorder's own error text.
// Screenshots of the page while recording and after the stop go to BACKEND_TEST_OUTPUT.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { chromium } = require('playwright-core');
const { ServerProcess } = require('./support/server_process');
const { StandIn, answer } = require('./support/stand_in');
const { makeTestCa } = require('./support/test_ca');
const { Child } = require('./support/children');

const PORT = 38477;
const KEY = 'key-e2e-93b1-secret';
const TOKEN = 'tok-e2e-4c7d-secret';
const SANITIZER_MARKS = /Sanitizer|runtime error:/;
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
// An idle null sink may take this long to lower its latency for a fast monitor recorder.
const LATENCY_SETTLE_MS = 2500;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The fields of a PCM WAV file's 44-byte header, and whether any sample is not silent.
function readWav(file) {
  const bytes = fs.readFileSync(file);
  const samples = bytes.subarray(44);
  let loud = false;
  for (let i = 0; i + 1 < samples.length && !loud; i += 2) loud = Math.abs(samples.readInt16LE(i)) > 1000;
  return {
    riff: bytes.toString('latin1', 0, 4), wave: bytes.toString('latin1', 8, 12), format: bytes.readUInt16LE(20),
    channels: bytes.readUInt16LE(22), rate: bytes.readUInt32LE(24), bits: bytes.readUInt16LE(34),
    dataSize: bytes.readUInt32LE(40), fileSize: bytes.length, loud,
  };
}

describe('a meeting recorded from the page', () => {
  const output = process.env.BACKEND_TEST_OUTPUT || fs.mkdtempSync(path.join(os.tmpdir(), 'backend-e2e-output-'));
  const pulse = process.env.PULSE_SERVER;
  const children = [];
  let work; let ca; let tokenEndpoint; let speech; let recorder; let server; let browser;

  const child = (...args) => { const started = new Child(...args); children.push(started); return started; };

  before(async () => {
    assert.ok(process.env.TALLYREC, 'TALLYREC names the recorder program');
    assert.ok(pulse, 'PULSE_SERVER names the tests\' PulseAudio daemon');
    fs.mkdirSync(output, { recursive: true });
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'backend-e2e-'));
    fs.mkdirSync(path.join(work, 'no-certs'));

    ca = makeTestCa();
    tokenEndpoint = await new StandIn({ name: 'token', tls: { cert: ca.cert, key: ca.key },
      routes: { 'GET /v3/token?expires_in_seconds=600': answer(200, { token: TOKEN }) } }).listen();

    speech = child('/usr/bin/python3', [path.join(__dirname, 'support', 'speech_service.py')]);
    const speechCa = (await speech.waitForLine(/^ca /)).slice(3);
    const speechPort = (await speech.waitForLine(/^port /)).slice(5);

    const recorderEnv = { ...process.env, TMPDIR: work, PULSE_SERVER: pulse, SSL_CERT_FILE: speechCa,
      SSL_CERT_DIR: path.join(work, 'no-certs'), ORVANE_SPEECH_HOST: `127.0.0.1:${speechPort}` };
    delete recorderEnv.ASSEMBLYAI_API_KEY;
    recorder = child(process.env.TALLYREC, [], { env: recorderEnv });
    await recorder.waitForLine(/^\[tallyrec\] http em 127\.0\.0\.1:9876/);

    server = await new ServerProcess({ port: PORT, tmpdir: work, env: { ASSEMBLYAI_API_KEY: KEY,
      ORVANE_SPEECH_HOST: `127.0.0.1:${tokenEndpoint.port}`, NODE_EXTRA_CA_CERTS: ca.caFile,
      TALLYREC_EXE_PATH: process.env.TALLYREC } }).start();

    const tone = path.join(work, 'tone.wav');
    await child('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', tone, 'synth', '40', 'sine', '440', 'vol', '0.5']).exited;
    child('pacat', ['--server', pulse, '--record', '--device=spk1.monitor', '--latency-msec=20', '--rate=48000']);
    await sleep(LATENCY_SETTLE_MS);
    child('paplay', ['--server', pulse, '--latency-msec=20', '--device=spk1', tone]);

    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
    for (const started of children.reverse()) await started.stop(started === recorder ? 'SIGKILL' : 'SIGTERM');
    if (tokenEndpoint) await tokenEndpoint.close();
    if (ca) ca.cleanup();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  it('shows the recorder\'s error text when a start fails', async () => {
    // Without the key the server leaves the token to the recorder, which has none either.
    const keyless = await new ServerProcess({ port: PORT + 1, tmpdir: work }).start();
    const page = await browser.newPage();
    try {
      await page.goto(`http://127.0.0.1:${PORT + 1}/app`);
      await page.waitForFunction(() => document.getElementById('state').textContent === 'Parado');
      await page.click('#start');
      await page.locator('#error', { hasText: 'Sem token local e sem ASSEMBLYAI_API_KEY' }).waitFor({ timeout: 15000 });
      assert.equal(await page.locator('#state').textContent(), 'Parado');
      assert.equal(await page.locator('#start').isEnabled(), true);
    } finally {
      await page.close();
      await keyless.stop();
    }
  });

  it('starts, shows the turns, stops and hands out both files', async () => {
    const context = await browser.newContext({ viewport: { width: 1600, height: 920 }, acceptDownloads: true });
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${PORT}/app`);
    const state = page.locator('#state');
    await page.waitForFunction(() => document.getElementById('state').textContent === 'Parado');
    assert.equal(await page.locator('#stop').isDisabled(), true);

    await page.click('#start');
    await page.waitForFunction(() => document.getElementById('state').textContent === 'Gravando', null, { timeout: 15000 });
    assert.deepEqual([await page.locator('#start').isDisabled(), await page.locator('#stop').isDisabled()], [true, false]);
    await page.locator('.turn .text', { hasText: 'bom' }).first().waitFor({ timeout: 20000 });
    await page.locator('.turn.open', { hasText: 'tudo' }).waitFor({ timeout: 20000 });
    await page.waitForFunction(() => document.getElementById('elapsed').textContent !== '00:00:00');
    await page.screenshot({ path: path.join(output, 'page-recording.png') });

    await page.click('#stop');
    await page.waitForFunction(() => document.getElementById('state').textContent === 'Parado', null, { timeout: 20000 });
    await page.locator('#downloads').waitFor({ state: 'visible' });
    await page.locator('.turn.final', { hasText: 'tudo bem' }).waitFor({ timeout: 10000 });
    await page.screenshot({ path: path.join(output, 'page-stopped.png') });
    assert.equal(await state.getAttribute('data-state'), 'idle');

    const audio = await download(page, '#download-audio', 'reuniao_audio.wav');
    const wav = readWav(audio);
    assert.deepEqual([wav.riff, wav.wave, wav.format, wav.channels, wav.rate, wav.bits], ['RIFF', 'WAVE', 1, 1, 16000, 16]);
    assert.equal(wav.dataSize, wav.fileSize - 44);
    assert.ok(wav.dataSize > 16000, 'less than half a second of audio');
    assert.ok(wav.loud, 'the recording holds only silence');

    const text = fs.readFileSync(await download(page, '#download-transcript', 'reuniao_transcricao.txt'), 'utf8');
    assert.equal(text, 'Falante A: bom dia\n\nFalante B: tudo bem\n');

    // A second start would replace this recording: the page asks first, and Cancelar keeps it.
    await page.click('#start');
    await page.locator('#confirm', { hasText: 'gravação anterior' }).waitFor({ state: 'visible' });
    await page.click('#confirm-cancel');
    assert.equal(await page.locator('#confirm').isHidden(), true);
    assert.equal(await state.textContent(), 'Parado');
    assert.equal(fs.statSync(path.join(work, 'agente-orvane', 'reuniao_audio.wav')).size, wav.fileSize);
    await context.close();

    assert.match(await speech.waitForLine(/^path /), new RegExp(`&token=${TOKEN}$`));
    for (const secret of [KEY, TOKEN]) assert.ok(!server.output().includes(secret), 'a secret in what the server printed');
    assert.doesNotMatch(recorder.output, SANITIZER_MARKS);
  });

  async function download(page, selector, expectedName) {
    const [started] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    assert.equal(started.suggestedFilename(), expectedName);
    const file = path.join(work, `downloaded-${expectedName}`);
    await started.saveAs(file);
    assert.equal(await started.failure(), null);
    return file;
  }
});
