// The page: the recorder's state with its timer and the length of audio really recorded,
// Iniciar and Parar, the live transcript fed by the server's events, a line saying that the
// audio goes over the internet while recording, a warning while nothing is recorded (or, in its
// place, that the data folder's disk is full), the failures a recording meets, and after a stop
// the two downloads: in the desktop shell, where each file was saved or why it was not. It talks
// only to its own server (and to the shell that shows it). To stay light while it runs it writes
// to the document only what changed, touches only the turns that changed, redraws a turn still
// being spoken at most twice a second, and keeps a timer only while recording.
'use strict';

const STATUS_POLL_MS = 3000;
// A recording whose audio file has not grown for this long is getting no audio.
const SILENCE_MS = 5000;
// A turn still being spoken is redrawn at most this often (each redraw costs the engine far more
// than the few words it adds); a turn that begins or ends is drawn at once.
const OPEN_TURN_MS = 500;
const OFFLINE_TEXT = 'Sem conexão com o servidor';
// The recorder's words for a failure to write the audio file.
const WAV_FAILURE = 'wav:';
// Why the desktop shell could not save a download, by the reason it gives.
const DOWNLOAD_FAILURES = {
  'folder-missing': ({ folder }) => `a pasta de downloads ${folder} não existe e não pôde ser criada`,
  'folder-not-writable': ({ folder }) => `a pasta de downloads ${folder} não permite gravar nela`,
  'no-space': ({ folder }) => `não há espaço livre no disco da pasta de downloads ${folder}`,
  'write-failed': ({ folder, detail }) => `a gravação na pasta de downloads ${folder} falhou (${detail})`,
  network: ({ detail }) => `a transferência foi interrompida (${detail})`,
  cancelled: () => 'a transferência foi cancelada',
  'server-refused': ({ status }) => `o servidor recusou a transferência (status ${status})`,
};
const STATE_TEXTS = {
  unknown: 'Verificando o gravador…',
  offline: OFFLINE_TEXT,
  not_running: 'O gravador não está em execução',
  idle: 'Parado',
  recording: 'Gravando',
  starting: 'Iniciando…',
  stopping: 'Parando…',
};

const element = (id) => document.getElementById(id);
const view = {
  state: element('state'),
  elapsed: element('elapsed'),
  recorded: element('recorded'),
  recordedLength: element('recorded-length'),
  start: element('start'),
  stop: element('stop'),
  confirm: element('confirm'),
  confirmStart: element('confirm-start'),
  confirmCancel: element('confirm-cancel'),
  error: element('error'),
  errorText: element('error-text'),
  errorHint: element('error-hint'),
  sending: element('sending'),
  silence: element('silence'),
  diskFull: element('disk-full'),
  failure: element('failure'),
  downloads: element('downloads'),
  downloadNotice: element('download-notice'),
  turns: element('turns'),
  empty: element('empty'),
};

// recorder: unknown | offline | not_running | idle | recording; busy: null | starting | stopping.
const page = {
  recorder: 'unknown', since: null, previous: false, busy: null, elapsedMs: 0,
  transcript: null, // the last transcript event: { recording, turns, error? }
  audio: null, // { seconds, quietSince, diskFull }, quietSince on this page's performance.now() clock
  began: false, // the current recording's transcript was seen to read "recording"
  endedUnasked: false, // the recording ended without Parar
  requestError: null, hint: null, // of the last start or stop
  download: null, // the last download notice: { file, error? } from the server, { file, saved | failed } from the shell
};
let shownTurns = []; // what each item of the turn list shows: { item, speaker, text, open, drawnAt }
let timer = null;

function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

function setHidden(node, hidden) {
  if (node.hidden !== hidden) node.hidden = hidden;
}

function setDisabled(node, disabled) {
  if (node.disabled !== disabled) node.disabled = disabled;
}

// Shows `text` in `node`, which is hidden without one.
function setNotice(node, text) {
  if (text) setText(node, text);
  setHidden(node, !text);
}

function formatElapsed(ms) {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return [Math.floor(seconds / 3600), Math.floor(seconds / 60) % 60, seconds % 60]
    .map((part) => String(part).padStart(2, '0')).join(':');
}

const recording = () => !page.busy && page.recorder === 'recording';

// The moment (performance.now()) the silence warning is due, or null while it cannot be.
function silenceDue() {
  const error = page.transcript && page.transcript.error;
  if (!recording() || !page.audio || page.audio.diskFull || (error && error.startsWith(WAV_FAILURE))) return null;
  return page.audio.quietSince + SILENCE_MS;
}

// What the failure of the current or last recording means for the meeting, or null.
function failureText() {
  const error = page.transcript ? page.transcript.error : undefined;
  if (page.busy) return null;
  if (page.recorder === 'recording') {
    if (!error) return null;
    if (error.startsWith(WAV_FAILURE)) return `${error} — parte do áudio pode faltar no arquivo.`;
    return `${error} — o áudio continua sendo gravado, a transcrição parou.`;
  }
  if (page.endedUnasked && !page.began) {
    return `A gravação não começou${error ? ` (${error})` : ''}${page.previous ? '; a anterior continua disponível.' : '.'}`;
  }
  if (page.endedUnasked) {
    const reason = error || (page.recorder === 'not_running' ? 'o gravador deixou de funcionar' : null);
    return `A gravação terminou sem que "Parar" fosse pressionado${reason ? `: ${reason}` : ''}.`;
  }
  if (error && page.recorder === 'idle') return `A última gravação encontrou uma falha: ${error}.`;
  return null;
}

// The data folder's disk is full: nothing more is saved there, whatever plays.
function diskFullText() {
  const folder = !page.busy && page.audio ? page.audio.diskFull : null;
  return folder ? `O disco da pasta de dados ${folder} está cheio: nada mais está sendo salvo. Libere espaço no disco.` : null;
}

function downloadText() {
  const notice = page.download;
  if (!notice) return null;
  if (notice.saved) return `Salvo em ${notice.saved}`;
  if (notice.failed) return `O arquivo ${notice.file} não foi salvo: ${notice.failed}.`;
  return notice.error ? `Transferência de ${notice.file} não iniciada: ${notice.error}` : `Transferência iniciada: ${notice.file}`;
}

// The shell's word on a download that ended ({ name, path } or { name, error, … }). A download
// the server refused keeps the server's own reason.
function downloadEnded(outcome) {
  const file = outcome.name || (page.download && page.download.file) || outcome.url;
  if (!outcome.error) return { file, saved: outcome.path };
  if (outcome.error === 'server-refused' && page.download && page.download.error) return page.download;
  const reason = DOWNLOAD_FAILURES[outcome.error];
  return { file, failed: reason ? reason(outcome) : `falha desconhecida (${outcome.error})` };
}

function render() {
  const now = performance.now();
  const shown = page.busy || page.recorder;
  setText(view.state, STATE_TEXTS[shown]);
  if (view.state.dataset.state !== shown) view.state.dataset.state = shown;
  const asking = !view.confirm.hidden;
  setDisabled(view.start, Boolean(page.busy) || asking || ['recording', 'unknown', 'offline'].includes(page.recorder));
  setDisabled(view.stop, !recording());
  setHidden(view.downloads, Boolean(page.busy) || page.recorder !== 'idle' || !page.previous);

  if (recording() && page.since !== null) page.elapsedMs = Date.now() - page.since;
  setText(view.elapsed, formatElapsed(page.elapsedMs));
  const seconds = page.audio ? page.audio.seconds : null;
  setHidden(view.recorded, !recording() && seconds === null);
  setText(view.recordedLength, formatElapsed((seconds || 0) * 1000));

  const due = silenceDue();
  setHidden(view.sending, !recording());
  setHidden(view.silence, due === null || now < due);
  setNotice(view.diskFull, diskFullText());
  setNotice(view.failure, failureText());
  setNotice(view.errorHint, page.hint);
  setNotice(view.errorText, page.requestError);
  setHidden(view.error, !page.requestError);
  setNotice(view.downloadNotice, downloadText());
  schedule([due, renderTurns(now)], now);
}

// One timer, only while recording: the clock's next second, or the first of the moments `dues`
// (the silence warning's, a held-back turn's; null where there is none).
function schedule(dues, now) {
  clearTimeout(timer);
  timer = null;
  const waits = [];
  if (recording() && page.since !== null) waits.push(1000 - ((Date.now() - page.since) % 1000));
  for (const due of dues) if (due !== null && now < due) waits.push(due - now);
  if (waits.length > 0) timer = setTimeout(render, Math.min(...waits) + 5);
}

function newTurnItem() {
  const item = document.createElement('li');
  const speaker = document.createElement('span');
  speaker.className = 'speaker';
  const text = document.createElement('span');
  text.className = 'text';
  item.append(speaker, text);
  view.turns.append(item);
  return { item, speaker: null, text: null, open: null };
}

const sameTurn = (shown, wanted) => shown.speaker === wanted.speaker && shown.text === wanted.text && shown.open === wanted.open;

// Writes `text` into `node`, changing its one text node in place when it has one (less for the
// engine to redo than a new node).
function replaceText(node, text) {
  if (node.firstChild) node.firstChild.data = text;
  else node.textContent = text;
}

// Brings one item up to `wanted`, writing only what differs.
function showTurn(shown, wanted, now) {
  if (shown.open !== wanted.open) shown.item.className = wanted.open ? 'turn open' : 'turn final';
  if (shown.speaker !== wanted.speaker) replaceText(shown.item.firstChild, wanted.speaker);
  if (shown.text !== wanted.text) replaceText(shown.item.lastChild, wanted.text);
  Object.assign(shown, wanted, { drawnAt: now });
}

// A turn still being spoken that was drawn less than OPEN_TURN_MS ago waits with its new text:
// its speaker and whether it is open are unchanged, only its words grew.
const heldBack = (shown, wanted, now) => shown.open && wanted.open && shown.speaker === wanted.speaker &&
  now - shown.drawnAt < OPEN_TURN_MS;

// A turn is still being spoken only while the recorder really records. The list follows the
// newest turn when it was scrolled to its end. Returns the moment (performance.now()) a turn
// held back is due, or null.
function renderTurns(now) {
  const turns = page.transcript ? page.transcript.turns : [];
  const live = page.transcript !== null && page.transcript.recording && page.recorder === 'recording';
  const list = view.turns;
  let following = null;
  const beforeChange = () => {
    if (following === null) following = list.scrollHeight - list.scrollTop - list.clientHeight < 48;
  };
  let due = null;
  turns.forEach((turn, index) => {
    const wanted = { speaker: `Falante ${turn.speaker}`, text: turn.text, open: live && !turn.final };
    const shown = shownTurns[index];
    if (shown && sameTurn(shown, wanted)) return;
    if (shown && heldBack(shown, wanted, now)) {
      due = Math.min(due ?? Infinity, shown.drawnAt + OPEN_TURN_MS);
      return;
    }
    beforeChange();
    showTurn(shown || (shownTurns[index] = newTurnItem()), wanted, now);
  });
  if (shownTurns.length > turns.length) {
    beforeChange();
    for (const shown of shownTurns.splice(turns.length)) shown.item.remove();
  }
  setHidden(view.empty, turns.length > 0);
  if (following) list.scrollTop = list.scrollHeight;
  return due;
}

// Takes a state reply of the server ({ recorder, since, previous }); `asked` when it answers
// this page's own start or stop.
function applyState(state, asked) {
  const was = page.recorder;
  if (state.recorder === 'recording' && was !== 'recording') page.elapsedMs = 0;
  if (was === 'recording' && (state.recorder === 'idle' || state.recorder === 'not_running') && !asked) page.endedUnasked = true;
  page.recorder = state.recorder;
  if ('since' in state) page.since = state.since;
  if ('previous' in state) page.previous = state.previous;
}

async function callServer(method, url) {
  try {
    const reply = await fetch(url, { method, headers: { accept: 'application/json' } });
    return await reply.json();
  } catch {
    return { recorder: 'offline', error: OFFLINE_TEXT };
  }
}

async function act(busy, url) {
  page.busy = busy;
  page.requestError = null;
  page.hint = null;
  if (busy === 'starting') Object.assign(page, { began: false, endedUnasked: false, download: null });
  render();
  const outcome = await callServer('POST', url);
  page.busy = null;
  // A recording that has just begun has had no time for audio yet.
  if (busy === 'starting' && outcome.recorder === 'recording') page.audio = { seconds: null, quietSince: performance.now(), diskFull: null };
  if (outcome.recorder) applyState(outcome, true);
  page.requestError = outcome.error || null;
  page.hint = outcome.hint || null;
  render();
}

async function refreshState() {
  if (page.busy) return;
  const outcome = await callServer('GET', '/api/status');
  if (page.busy) return;
  if (outcome.recorder) applyState(outcome, false);
  if (outcome.recorder !== 'offline' && page.requestError === OFFLINE_TEXT) page.requestError = null;
  render();
}

view.start.addEventListener('click', () => {
  if (page.previous) {
    view.confirm.hidden = false;
    render();
    view.confirmCancel.focus();
  } else {
    act('starting', '/api/start');
  }
});
view.confirmStart.addEventListener('click', () => { view.confirm.hidden = true; act('starting', '/api/start'); });
view.confirmCancel.addEventListener('click', () => { view.confirm.hidden = true; render(); });
view.stop.addEventListener('click', () => act('stopping', '/api/stop'));

const events = new EventSource('/api/events');
const onEvent = (kind, take) => events.addEventListener(kind, (event) => { take(JSON.parse(event.data)); render(); });
onEvent('transcript', (transcript) => {
  page.transcript = transcript;
  if (transcript.recording) page.began = true;
});
onEvent('audio', ({ seconds, quietMs, diskFull }) => { page.audio = { seconds, quietSince: performance.now() - quietMs, diskFull }; });
onEvent('download', (notice) => { page.download = notice; });
// The desktop shell saves downloads itself and tells the page how each ended; a browser shows
// its own downloads, and the page only says that one began.
if (window.orvane) {
  window.orvane.listen('download-finished', ({ payload }) => { page.download = downloadEnded(payload); render(); });
}
setInterval(refreshState, STATUS_POLL_MS);
refreshState();
