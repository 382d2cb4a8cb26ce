// What the page costs the web process while it runs: CPU time (utime + stime) of the
// WebKitWebProcess of the real orvane's window showing the real page served by the real
// back-end server, idle and while recording, against the same page held static (its markup
// and style in the recording state, without its script) in the same run. A stand-in of the
// recorder answers on 127.0.0.1:9876 and plays its part in the data folder: a partial turn
// every 250 ms (the turn ends after 2 s and the next begins) and 32000 bytes of audio a second
// added to the WAV file. Needs a display (scripts/bench starts Xvfb) and ports 3847 and 9876.
// Goals: recording at most 0.05 cores, idle at most 0.01 cores.
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { ServerProcess } = require('../backend/tests/support/server_process');
const { StandIn, answer } = require('../backend/tests/support/stand_in');
const { writeWav } = require('../backend/tests/support/wav');

const ROOT = path.join(__dirname, '..');
const BUILD = path.join(ROOT, 'build', 'bench');
const DIST = path.join(BUILD, 'dist');
const WEB = path.join(ROOT, 'backend', 'web');
const BACKEND_PORT = 3847;
const MEASURE_MS = 20000;
const LOAD_SETTLE_MS = 6000;
const TURN_EVERY_MS = 250;
const TURN_UPDATES = 8;
const AUDIO_BYTES_PER_UPDATE = 32000 * TURN_EVERY_MS / 1000;
const GOALS = { idle: 0.01, recording: 0.05 };
const WORDS = 'entao a gente fecha o orcamento do trimestre e revisa as metas com o time na sexta'.split(' ');
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// { pid: { parent, name, ticks } } of every process.
function processTable() {
  const table = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      table.set(Number(entry), { parent: Number(fields[1]), name, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // ended meanwhile
    }
  }
  return table;
}

function descendants(root, table) {
  const found = [];
  for (const [pid] of table) {
    for (let up = pid; up > 1 && table.has(up); up = table.get(up).parent) {
      if (table.get(up).parent === root) { found.push(pid); break; }
    }
  }
  return found;
}

// CPU ticks used so far by the web processes below `root`.
function webProcessTicks(root) {
  const table = processTable();
  return descendants(root, table).filter((pid) => table.get(pid).name.startsWith('WebKitWebProces'))
    .reduce((sum, pid) => sum + table.get(pid).ticks, 0);
}

async function coresOver(root, ms) {
  const before = webProcessTicks(root);
  await sleep(ms);
  return (webProcessTicks(root) - before) / CLOCK_TICKS / (ms / 1000);
}

// A window program started with its own HOME; ended with everything it started.
function startWindow(program, home) {
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config') };
  const child = spawn(program, [], { env, stdio: 'ignore' });
  return {
    pid: child.pid,
    end: async () => {
      const below = descendants(child.pid, processTable());
      child.kill('SIGKILL');
      for (const pid of below) {
        try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
      }
      await new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.on('exit', resolve)));
    },
  };
}

// The shell without its extra/ folder: it starts no server and no recorder of its own.
function shellCopy(work) {
  const target = path.join(work, 'dist');
  fs.cpSync(DIST, target, { recursive: true, verbatimSymlinks: true, filter: (source) => source !== path.join(DIST, 'extra') });
  return path.join(target, 'orvane');
}

// Waits until the web processes below `root` exist and the page has had time to load.
async function loaded(root) {
  for (let waited = 0; webProcessTicks(root) === 0; waited += 100) {
    if (waited > 30000) throw new Error('no web process');
    await sleep(100);
  }
  await sleep(LOAD_SETTLE_MS);
}

function turnsOf(count) {
  return Array.from({ length: count }, (_, i) => ({ final: true, speaker: 'AB'[i % 2], text: WORDS.slice(0, 6 + (i % 8)).join(' ') }));
}

function writeTranscript(folder, transcript) {
  const file = path.join(folder, 'live_transcript.json');
  fs.writeFileSync(`${file}.new`, JSON.stringify({ ...transcript, updated: Date.now() / 1000 }));
  fs.renameSync(`${file}.new`, file);
}

// The recorder's part while recording: a partial turn every 250 ms, audio into the WAV file.
function feedRecording(folder) {
  const turns = turnsOf(6);
  let update = 0;
  const wav = path.join(folder, 'reuniao_audio.wav');
  const timer = setInterval(() => {
    const words = update % TURN_UPDATES + 1;
    const final = words === TURN_UPDATES;
    const open = { final, speaker: 'AB'[Math.floor(update / TURN_UPDATES) % 2], text: WORDS.slice(0, words * 2).join(' ') };
    writeTranscript(folder, { recording: true, turns: [...turns, open] });
    if (final) turns.push(open);
    fs.appendFileSync(wav, Buffer.alloc(AUDIO_BYTES_PER_UPDATE, 1));
    update += 1;
  }, TURN_EVERY_MS);
  return () => clearInterval(timer);
}

// `text` with `pattern` replaced; an error when the page's markup no longer holds it, so the
// reference cannot silently drift away from the page.
function replaced(text, pattern, by) {
  if (!pattern.test(text)) throw new Error(`the page's markup has no ${pattern}`);
  return text.replace(pattern, by);
}

// The page held static: its markup in the recording state, turns included, and its style;
// no script.
function staticPage() {
  const turns = turnsOf(6).map((turn) => `<li class="turn final"><span class="speaker">Falante ${turn.speaker}</span>` +
    `<span class="text">${turn.text}</span></li>`).join('');
  let html = fs.readFileSync(path.join(WEB, 'index.html'), 'utf8');
  for (const [pattern, by] of [
    [/<script[^>]*><\/script>/, ''],
    [/data-state="unknown">[^<]*/, 'data-state="recording">Gravando'],
    [/(<ol id="turns"[^>]*>)(<\/ol>)/, `$1${turns}$2`],
    [/<p id="empty" class="empty"/, '$& hidden'],
  ]) html = replaced(html, pattern, by);
  const files = { '/app': ['text/html', html], '/app/app.css': ['text/css', fs.readFileSync(path.join(WEB, 'app.css'))] };
  return http.createServer((request, response) => {
    const file = files[request.url];
    response.writeHead(file ? 200 : 404, { 'content-type': file ? file[0] : 'text/plain' });
    response.end(file ? file[1] : '');
  });
}

async function measureStatic(work, program) {
  const server = staticPage();
  await new Promise((resolve) => server.listen(BACKEND_PORT, '127.0.0.1', resolve));
  const window = startWindow(program, fs.mkdtempSync(path.join(work, 'home-')));
  try {
    await loaded(window.pid);
    return await coresOver(window.pid, MEASURE_MS);
  } finally {
    await window.end();
    await new Promise((resolve) => server.close(resolve));
  }
}

// Idle, then recording, in one window of `program` on the real server.
async function measureLive(work, program, recorderState, folder) {
  const window = startWindow(program, fs.mkdtempSync(path.join(work, 'home-')));
  const figures = {};
  try {
    recorderState.value = 'idle';
    writeTranscript(folder, { recording: false, turns: turnsOf(6) });
    await loaded(window.pid);
    figures.idle = await coresOver(window.pid, MEASURE_MS);
    recorderState.value = 'recording';
    writeWav(folder, 0, Buffer.alloc(0));
    const stopFeeding = feedRecording(folder);
    try {
      await sleep(4000); // the page's next look at the recorder's state
      figures.recording = await coresOver(window.pid, MEASURE_MS);
    } finally {
      stopFeeding();
    }
  } finally {
    await window.end();
  }
  return figures;
}

async function main() {
  if (!process.env.DISPLAY) throw new Error('no DISPLAY: run it through scripts/bench');
  if (!fs.existsSync(path.join(DIST, 'orvane'))) throw new Error(`no ${path.join(DIST, 'orvane')}: run it through scripts/bench`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-cpu-bench-'));
  const recorderState = { value: 'idle' };
  const recorder = await new StandIn({ name: 'recorder', port: 9876, routes: {
    'GET /status': (request, response) => answer(200, { status: recorderState.value })(request, response),
  } }).listen();
  const shell = shellCopy(work);
  let server;
  try {
    const still = await measureStatic(work, shell);
    server = await new ServerProcess({ port: BACKEND_PORT, tmpdir: work }).start();
    const live = await measureLive(work, shell, recorderState, server.dataDir);
    const line = (name, cores) => `${name} ${cores.toFixed(4)} cores, ratio ${(cores / still).toFixed(1)} to the static page`;
    console.log(`page_cpu: web process of the shell's window; the page held static ${still.toFixed(4)} cores`);
    for (const phase of ['idle', 'recording']) {
      const met = live[phase] <= GOALS[phase] ? 'met' : 'NOT met';
      console.log(`page_cpu: ${line(phase, live[phase])} (goal: at most ${GOALS[phase]} cores: ${met})`);
    }
  } finally {
    if (server) await server.stop();
    await recorder.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
