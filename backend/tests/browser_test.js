// Meetings recorded from the page in a real browser (Chromium driven by playwright-core)
// against the real server and the real tallyrec: a tone plays into the tests' PulseAudio
// daemon when a test wants audio, the recorder streams it to the TLS stand-in of the speech
// service, which answers with turns. The server takes the token from a local HTTPS stand-in of
// the token endpoint; a server without the key shows the recorder's own error text and where
// the key goes, or why its file was not read; a refused key and a service out of reach are
// told with what to do. Screenshots of the page go to BACKEND_TEST_OUTPUT.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { chromium } = require('playwright-core');
const { ServerProcess, copyBackend, BACKEND_DIR } = require('./support/server_process');
const { unusedPort } = require('./support/unused_port');
const { StandIn, answer } = require('./support/stand_in');
const { makeTestCa } = require('./support/test_ca');
const { Child } = require('./support/children');
const { declareSizes, readWav } = require('./support/wav');

const PORT = 28477;
const KEY = 'key-e2e-93b1-secret';
const TOKEN = 'tok-e2e-4c7d-secret';
const SANITIZER_MARKS = /Sanitizer|runtime error:/;
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
// An idle null sink may take this long to lower its latency for a fast monitor recorder.
const LATENCY_SETTLE_MS = 2500;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const NEEDS_ROOT = process.geteuid() !== 0 && 'needs root (a file of another user; the server without the right to read it)';
// Root's server without the capabilities that let root read any file.
const WITHOUT_READ_OVERRIDE = ['setpriv', '--bounding-set', '-dac_override,-dac_read_search', '--'];
const NOBODY = 65534;

describe('meetings recorded from the page', () => {
  const output = process.env.BACKEND_TEST_OUTPUT || fs.mkdtempSync(path.join(os.tmpdir(), 'backend-e2e-output-'));
  const pulse = process.env.PULSE_SERVER;
  const children = [];
  const recorders = [];
  let work; let data; let ca; let tokenEndpoint; let refusingEndpoint; let speech; let recorderEnv; let recorder; let server; let serverOptions; let tone;
  let browser;

  const child = (...args) => { const started = new Child(...args); children.push(started); return started; };
  const startRecorder = async () => {
    recorder = child(process.env.TALLYREC, [], { env: recorderEnv });
    recorders.push(recorder);
    await recorder.waitForLine(/^\[tallyrec\] http em 127\.0\.0\.1:9876/);
  };
  const playTone = () => child('paplay', ['--server', pulse, '--latency-msec=20', '--device=spk1', tone]);

  before(async () => {
    assert.ok(process.env.TALLYREC, 'TALLYREC names the recorder program');
    assert.ok(pulse, 'PULSE_SERVER names the tests\' PulseAudio daemon');
    fs.mkdirSync(output, { recursive: true });
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'backend-e2e-'));
    data = path.join(work, 'agente-orvane');
    fs.mkdirSync(path.join(work, 'no-certs'));

    ca = makeTestCa();
    tokenEndpoint = await new StandIn({ name: 'token', tls: { cert: ca.cert, key: ca.key },
      routes: { 'GET /v3/token?expires_in_seconds=600': answer(200, { token: TOKEN }) } }).listen();
    refusingEndpoint = await new StandIn({ name: 'refusing', tls: { cert: ca.cert, key: ca.key },
      routes: { 'GET /v3/token?expires_in_seconds=600': answer(401, { error: 'Invalid API key' }) } }).listen();

    speech = child('/usr/bin/python3', [path.join(__dirname, 'support', 'speech_service.py')]);
    const speechCa = (await speech.waitForLine(/^ca /)).slice(3);
    const speechPort = (await speech.waitForLine(/^port /)).slice(5);

    recorderEnv = { ...process.env, TMPDIR: work, PULSE_SERVER: pulse, SSL_CERT_FILE: speechCa,
      SSL_CERT_DIR: path.join(work, 'no-certs'), ORVANE_SPEECH_HOST: `127.0.0.1:${speechPort}` };
    delete recorderEnv.ASSEMBLYAI_API_KEY;
    await startRecorder();

    serverOptions = { port: PORT, tmpdir: work, env: { ASSEMBLYAI_API_KEY: KEY,
      ORVANE_SPEECH_HOST: `127.0.0.1:${tokenEndpoint.port}`, NODE_EXTRA_CA_CERTS: ca.caFile,
      TALLYREC_EXE_PATH: process.env.TALLYREC } };
    server = await new ServerProcess(serverOptions).start();

    tone = path.join(work, 'tone.wav');
    await child('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', tone, 'synth', '40', 'sine', '440', 'vol', '0.5']).exited;
    child('pacat', ['--server', pulse, '--record', '--device=spk1.monitor', '--latency-msec=20', '--rate=48000']);
    await sleep(LATENCY_SETTLE_MS);

    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
    for (const started of children.reverse()) await started.stop(recorders.includes(started) ? 'SIGKILL' : 'SIGTERM');
    if (tokenEndpoint) await tokenEndpoint.close();
    if (refusingEndpoint) await refusingEndpoint.close();
    if (ca) ca.cleanup();
    if (work) fs.rmSync(work, { recursive: true, force: true });
    for (const started of recorders) assert.doesNotMatch(started.output, SANITIZER_MARKS);
  });

  async function openPage(port = PORT) {
    const context = await browser.newContext({ viewport: { width: 1600, height: 920 }, acceptDownloads: true });
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${port}/app`);
    return page;
  }

  const stateIs = (page, text, timeout = 20000) =>
    page.waitForFunction((wanted) => document.getElementById('state').textContent === wanted, text, { timeout });

  // Presses Iniciar (and Substituir when the page asks) and waits for "Gravando".
  async function startRecording(page) {
    await stateIs(page, 'Parado');
    await page.click('#start');
    if (await page.locator('#confirm').isVisible()) await page.click('#confirm-start');
    await stateIs(page, 'Gravando');
  }

  // The recorded length the page shows, and the one the WAV file in the data folder holds
  // (read just after), in whole seconds.
  async function recordedSeconds(page) {
    const [hours, minutes, seconds] = (await page.locator('#recorded-length').textContent()).split(':').map(Number);
    const size = fs.statSync(path.join(data, 'reuniao_audio.wav')).size;
    return { shown: hours * 3600 + minutes * 60 + seconds, file: Math.floor((size - 44) / 32000) };
  }

  // Rewrites the transcript file as the recorder does (a file beside it, renamed over it).
  function writeTranscript(content) {
    const file = path.join(data, 'live_transcript.json');
    fs.writeFileSync(`${file}.new`, JSON.stringify({ ...content, updated: Date.now() / 1000 }));
    fs.renameSync(`${file}.new`, file);
  }

  async function download(page, selector, expectedName) {
    const [started] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    assert.equal(started.suggestedFilename(), expectedName);
    const file = path.join(work, `downloaded-${expectedName}`);
    await started.saveAs(file);
    assert.equal(await started.failure(), null);
    await page.locator('#download-notice', { hasText: `Transferência iniciada: ${expectedName}` }).waitFor({ timeout: 5000 });
    return file;
  }

  it('a start refused for want of a key shows the recorder\'s text and where the key goes', async () => {
    // Without the key the server leaves the token to the recorder, which has none either.
    const keyless = await new ServerProcess({ port: PORT + 1, tmpdir: work }).start();
    const page = await openPage(PORT + 1);
    try {
      await page.waitForFunction(() => document.getElementById('state').textContent === 'Parado');
      await page.click('#start');
      await page.locator('#error', { hasText: 'Sem token local e sem ASSEMBLYAI_API_KEY' }).waitFor({ timeout: 15000 });
      const hint = await page.locator('#error-hint').textContent();
      assert.ok(hint.includes(path.join(BACKEND_DIR, '.env.local')), hint);
      assert.match(hint, /ASSEMBLYAI_API_KEY=sua-chave .* ou defina ASSEMBLYAI_API_KEY no ambiente/);
      assert.equal(await page.locator('#state').textContent(), 'Parado');
      assert.equal(await page.locator('#start').isEnabled(), true);
      await page.screenshot({ path: path.join(output, 'page-key-hint.png') });
    } finally {
      await page.context().close();
      await keyless.stop();
    }
  });

  // A start that fails for the key or the service: the page says what happened and what to do.
  // Each case makes its server's options on PORT + 1 ({ env, backendDir?, launcher? }) and what
  // its texts name.
  const keyCases = [
    ['a key the service refuses', () => ({ env: { ASSEMBLYAI_API_KEY: KEY, ORVANE_SPEECH_HOST: `127.0.0.1:${refusingEndpoint.port}`,
      NODE_EXTRA_CA_CERTS: ca.caFile } }),
    () => 'O serviço de transcrição recusou a chave ASSEMBLYAI_API_KEY (status 401)',
    () => `Confira a linha ASSEMBLYAI_API_KEY no arquivo ${path.join(BACKEND_DIR, '.env.local')} (ou ASSEMBLYAI_API_KEY no ` +
      'ambiente em que o Orvane é iniciado): a chave vai escrita sem aspas, exatamente como o serviço a forneceu, por exemplo ' +
      'ASSEMBLYAI_API_KEY=sua-chave; depois reinicie o Orvane.'],
    ['a key file the user cannot read', () => {
      const backendDir = copyBackend(fs.mkdtempSync(path.join(work, 'unreadable-')));
      const keyFile = path.join(backendDir, '.env.local');
      fs.writeFileSync(keyFile, `ASSEMBLYAI_API_KEY=${KEY}\n`, { mode: 0o600 });
      fs.chownSync(keyFile, NOBODY, NOBODY);
      return { env: {}, backendDir, launcher: WITHOUT_READ_OVERRIDE, keyFile };
    },
    () => 'Sem token local e sem ASSEMBLYAI_API_KEY',
    ({ keyFile }) => `O arquivo ${keyFile} existe, mas o usuário root, que executa o Orvane, não tem permissão para lê-lo ` +
      '(dono: nobody, modo 600); por isso a chave ASSEMBLYAI_API_KEY não foi lida. Para corrigir: ' +
      `sudo chown root ${keyFile} && sudo chmod 600 ${keyFile}; depois reinicie o Orvane.`, NEEDS_ROOT],
    ['no listener at the service\'s address', async () => {
      const closed = await unusedPort();
      return { env: { ASSEMBLYAI_API_KEY: KEY, ORVANE_SPEECH_HOST: `127.0.0.1:${closed}` }, closed };
    },
    ({ closed }) => `Não foi possível conectar ao serviço de transcrição em 127.0.0.1:${closed}: ` +
      'a conexão foi recusada (nenhum serviço atende nesse endereço)',
    () => null],
  ];
  for (const [name, makeServer, errorText, hintText, skip = false] of keyCases) {
    it(`a start refused for ${name} says so and what to do`, { skip }, async () => {
      const made = await makeServer();
      const failing = await new ServerProcess({ port: PORT + 1, tmpdir: work, ...made }).start();
      const page = await openPage(PORT + 1);
      try {
        await stateIs(page, 'Parado');
        await page.click('#start');
        await page.locator('#error-text', { hasText: errorText(made) }).waitFor({ timeout: 15000 });
        assert.equal(await page.locator('#error-text').textContent(), errorText(made));
        const hint = page.locator('#error-hint');
        const wanted = hintText(made);
        if (wanted === null) assert.equal(await hint.isHidden(), true);
        else assert.equal(await hint.textContent(), wanted);
        assert.equal(await page.locator('#state').textContent(), 'Parado');
      } finally {
        await page.context().close();
        await failing.stop();
      }
    });
  }

  it('warns while nothing plays, shows the recorded length, and hands out both files after the stop', async () => {
    const page = await openPage();
    await startRecording(page);
    const started = Date.now();
    assert.deepEqual([await page.locator('#start').isDisabled(), await page.locator('#stop').isDisabled()], [true, false]);
    assert.equal(await page.locator('#sending').textContent(), 'Durante a gravação, o áudio é enviado pela internet ao serviço de transcrição.');
    assert.equal(await page.locator('#sending').isVisible(), true);
    assert.equal(await page.locator('#silence').isHidden(), true, 'the warning came at once');

    // Nothing plays: after 5 s without audio the page says so, and the recorded length stays.
    await page.locator('#silence', { hasText: 'Nada está sendo gravado' }).waitFor({ timeout: 12000 });
    assert.ok(Date.now() - started >= 4500, `the warning came after ${Date.now() - started} ms`);
    assert.equal(await page.locator('#recorded-length').textContent(), '00:00:00');
    assert.notEqual(await page.locator('#elapsed').textContent(), '00:00:00');
    await page.screenshot({ path: path.join(output, 'page-warning.png') });

    // A failure of the transcription, as the recorder notes it in the transcript file, is
    // shown with what it means; the recorder's next rewrite (no failure) takes it away.
    writeTranscript({ error: 'erro de leitura: IO error: Connection reset by peer', recording: true, turns: [] });
    await page.locator('#failure', { hasText: 'erro de leitura: IO error: Connection reset by peer — o áudio continua sendo gravado, a transcrição parou.' })
      .waitFor({ timeout: 5000 });

    // A turn still being spoken, rewritten faster than the page redraws it: its newest words
    // are drawn all the same once the rewrites stop.
    for (const text of ['um', 'um dois', 'um dois tres', 'um dois tres quatro']) {
      writeTranscript({ recording: true, turns: [{ final: false, speaker: 'A', text }] });
      await sleep(100);
    }
    await page.locator('.turn.open .text', { hasText: 'um dois tres quatro' }).waitFor({ timeout: 2000 });

    // A tone plays: the warning goes, and the length follows the WAV file.
    const playing = playTone();
    await page.locator('#silence').waitFor({ state: 'hidden', timeout: 15000 });
    await page.waitForFunction(() => document.getElementById('recorded-length').textContent >= '00:00:03', null, { timeout: 20000 });
    for (let look = 0; look < 3; look += 1) {
      const { shown, file } = await recordedSeconds(page);
      assert.ok(shown <= file && file <= shown + 2, `the page shows ${shown} s, the file holds ${file} s`);
      await sleep(1100);
    }
    await page.locator('.turn .text', { hasText: 'bom' }).first().waitFor({ timeout: 20000 });
    await page.locator('.turn.open', { hasText: 'tudo' }).waitFor({ timeout: 20000 });
    assert.equal(await page.locator('#failure').isHidden(), true);
    await page.screenshot({ path: path.join(output, 'page-recording.png') });

    await page.click('#stop');
    await stateIs(page, 'Parado');
    assert.equal(await page.locator('#sending').isHidden(), true);
    await playing.stop();
    await page.locator('#downloads').waitFor({ state: 'visible' });
    await page.locator('.turn.final', { hasText: 'tudo bem' }).waitFor({ timeout: 10000 });
    assert.equal(await page.locator('.turn.open').count(), 0);
    await page.screenshot({ path: path.join(output, 'page-stopped.png') });
    assert.equal(await page.locator('#state').getAttribute('data-state'), 'idle');

    const wav = readWav(await download(page, '#download-audio', 'reuniao_audio.wav'));
    assert.deepEqual([wav.riff, wav.wave, wav.format, wav.channels, wav.rate, wav.bits], ['RIFF', 'WAVE', 1, 1, 16000, 16]);
    assert.deepEqual([wav.dataSize, wav.riffSize], [wav.fileSize - 44, wav.fileSize - 8]);
    assert.ok(wav.dataSize > 16000, 'less than half a second of audio');
    assert.ok(wav.loud, 'the recording holds only silence');

    const text = fs.readFileSync(await download(page, '#download-transcript', 'reuniao_transcricao.txt'), 'utf8');
    assert.equal(text, 'Falante A: bom dia\n\nFalante B: tudo bem\n');

    // A second start would replace this recording: the page asks first, and Cancelar keeps it.
    await page.click('#start');
    await page.locator('#confirm', { hasText: 'gravação anterior' }).waitFor({ state: 'visible' });
    await page.click('#confirm-cancel');
    assert.equal(await page.locator('#confirm').isHidden(), true);
    assert.equal(await page.locator('#state').textContent(), 'Parado');
    assert.equal(fs.statSync(path.join(data, 'reuniao_audio.wav')).size, wav.fileSize);
    await page.context().close();

    assert.match(await speech.waitForLine(/^path /), new RegExp(`&token=${TOKEN}$`));
    for (const secret of [KEY, TOKEN]) assert.ok(!server.output().includes(secret), 'a secret in what the server printed');
  });

  it('the back-end killed mid-recording and started again: the page shows the recording and stops it', async () => {
    const page = await openPage();
    await startRecording(page);
    await server.stop();
    await stateIs(page, 'Sem conexão com o servidor', 10000);
    server = await new ServerProcess(serverOptions).start();
    await stateIs(page, 'Gravando', 10000);
    await page.click('#stop');
    await stateIs(page, 'Parado');
    assert.equal(await page.locator('#failure').isHidden(), true);
    await page.context().close();
  });

  it('a recorder killed mid-recording: the meeting is shown as ended, and its audio downloads whole', async () => {
    const page = await openPage();
    const playing = playTone();
    await startRecording(page);
    await page.locator('.turn.open', { hasText: 'tudo' }).waitFor({ timeout: 20000 });
    await recorder.stop('SIGKILL');
    await playing.stop();
    await stateIs(page, 'O gravador não está em execução', 10000);
    await page.locator('#failure', { hasText: 'A gravação terminou sem que "Parar" fosse pressionado' }).waitFor({ timeout: 5000 });

    // The kill left the transcript saying "recording" with a turn still open, and the WAV file
    // with a header that lags behind its data (here: none declared, as before the first update).
    const left = JSON.parse(fs.readFileSync(path.join(data, 'live_transcript.json'), 'utf8'));
    assert.equal(left.recording, true);
    assert.ok(left.turns.some((turn) => !turn.final), 'no open turn was left');
    const wavFile = path.join(data, 'reuniao_audio.wav');
    declareSizes(wavFile, 0);
    const fileSize = fs.statSync(wavFile).size;

    await startRecorder();
    await stateIs(page, 'Parado', 10000);
    assert.equal(await page.locator('.turn.open').count(), 0, 'a turn of the ended recording is still marked as spoken');
    await page.locator('.turn.final', { hasText: 'tudo' }).waitFor({ timeout: 5000 });
    await page.locator('#downloads').waitFor({ state: 'visible' });
    await page.screenshot({ path: path.join(output, 'page-ended.png') });
    const wav = readWav(await download(page, '#download-audio', 'reuniao_audio.wav'));
    const whole = (fileSize - 44) - ((fileSize - 44) % 2);
    assert.deepEqual([wav.dataSize, wav.riffSize, wav.fileSize], [whole, whole + 36, whole + 44]);
    assert.ok(wav.loud, 'the recording holds only silence');
    assert.equal(fs.statSync(wavFile).size, fileSize, 'the file in the data folder was changed');
    await page.context().close();
  });
});
