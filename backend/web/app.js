// The page: the recorder's state with its timer, Iniciar and Parar, the live transcript fed by
// the server's events, and after a stop the two downloads. It talks only to its own server.
'use strict';

const STATUS_POLL_MS = 3000;
const STATE_TEXTS = {
  unknown: 'Verificando o gravador…',
  offline: 'Sem conexão com o servidor',
  not_running: 'O gravador não está em execução',
  idle: 'Parado',
  recording: 'Gravando',
  starting: 'Iniciando…',
  stopping: 'Parando…',
};

const view = {
  state: document.getElementById('state'),
  elapsed: document.getElementById('elapsed'),
  start: document.getElementById('start'),
  stop: document.getElementById('stop'),
  confirm: document.getElementById('confirm'),
  confirmStart: document.getElementById('confirm-start'),
  confirmCancel: document.getElementById('confirm-cancel'),
  error: document.getElementById('error'),
  downloads: document.getElementById('downloads'),
  turns: document.getElementById('turns'),
  empty: document.getElementById('empty'),
};

// recorder: unknown | offline | not_running | idle | recording; busy: null | starting | stopping.
const page = { recorder: 'unknown', since: null, previous: false, busy: null, elapsedMs: 0 };

function formatElapsed(ms) {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return [Math.floor(seconds / 3600), Math.floor(seconds / 60) % 60, seconds % 60]
    .map((part) => String(part).padStart(2, '0')).join(':');
}

function render() {
  const shown = page.busy || page.recorder;
  view.state.textContent = STATE_TEXTS[shown];
  view.state.dataset.state = shown;
  const asking = !view.confirm.hidden;
  view.start.disabled = Boolean(page.busy) || asking || ['recording', 'unknown', 'offline'].includes(page.recorder);
  view.stop.disabled = Boolean(page.busy) || page.recorder !== 'recording';
  view.downloads.hidden = Boolean(page.busy) || page.recorder !== 'idle' || !page.previous;
  tick();
}

function tick() {
  if (page.recorder === 'recording' && page.since !== null) page.elapsedMs = Date.now() - page.since;
  view.elapsed.textContent = formatElapsed(page.elapsedMs);
}

function showError(text) {
  view.error.textContent = text || '';
  view.error.hidden = !text;
}

// Takes a state reply of the server ({ recorder, since, previous }).
function applyState(state) {
  if (state.recorder === 'recording' && page.recorder !== 'recording') page.elapsedMs = 0;
  page.recorder = state.recorder;
  if ('since' in state) page.since = state.since;
  if ('previous' in state) page.previous = state.previous;
}

async function callServer(method, url) {
  try {
    const reply = await fetch(url, { method, headers: { accept: 'application/json' } });
    return await reply.json();
  } catch {
    return { recorder: 'offline', error: 'Sem conexão com o servidor' };
  }
}

async function act(busy, url) {
  page.busy = busy;
  showError(null);
  render();
  const outcome = await callServer('POST', url);
  page.busy = null;
  if (outcome.recorder) applyState(outcome);
  showError(outcome.error);
  render();
}

async function refreshState() {
  if (page.busy) return;
  const outcome = await callServer('GET', '/api/status');
  if (page.busy) return;
  if (outcome.recorder) applyState(outcome);
  render();
}

function renderTurns(turns) {
  const list = view.turns;
  const following = list.scrollHeight - list.scrollTop - list.clientHeight < 48;
  list.replaceChildren(...turns.map((turn) => {
    const item = document.createElement('li');
    item.className = turn.final ? 'turn final' : 'turn open';
    const speaker = document.createElement('span');
    speaker.className = 'speaker';
    speaker.textContent = `Falante ${turn.speaker}`;
    const text = document.createElement('span');
    text.className = 'text';
    text.textContent = turn.text;
    item.append(speaker, text);
    return item;
  }));
  view.empty.hidden = turns.length > 0;
  if (following) list.scrollTop = list.scrollHeight;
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

new EventSource('/api/events').addEventListener('transcript', (event) => renderTurns(JSON.parse(event.data).turns));
setInterval(tick, 500);
setInterval(refreshState, STATUS_POLL_MS);
refreshState();
