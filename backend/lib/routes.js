// The server's routes: the page under /app, and the page's API under /api (state, start,
// stop, the live transcript as Server-Sent Events, the two downloads). Every request passes
// the guard's checks first; the state-changing ones the Origin check as well.
'use strict';

const { sendJson, sendText, attachment, COMMON_HEADERS } = require('./http_reply');
const { serveStatic } = require('./static_files');
const { sendAudio } = require('./audio_download');
const { transcriptText } = require('./transcript_text');
const { openEventStream } = require('./event_stream');
const { logFailure } = require('./log');

const TRANSCRIPT_DOWNLOAD_NAME = 'reuniao_transcricao.txt';
const HEARTBEAT_MS = 15000;

function reply(response, outcome) {
  const { httpStatus, ...body } = outcome;
  sendJson(response, outcome.error ? httpStatus : 200, body);
}

function sendEvents(feed, response) {
  const write = openEventStream(response, { ...COMMON_HEADERS, 'content-type': 'text/event-stream; charset=utf-8', connection: 'keep-alive' });
  write('retry: 1000\n\n');
  const send = ({ json }) => write(`event: transcript\ndata: ${json}\n\n`);
  const current = feed.latest();
  if (current) send(current);
  const unsubscribe = feed.subscribe(send);
  const heartbeat = setInterval(() => write(': \n\n'), HEARTBEAT_MS);
  response.on('close', () => { clearInterval(heartbeat); unsubscribe(); });
}

function sendTranscript(feed, response) {
  const current = feed.latest();
  if (!current) return sendJson(response, 404, { error: 'Não há transcrição' });
  sendText(response, 200, transcriptText(current.transcript), attachment(TRANSCRIPT_DOWNLOAD_NAME));
}

// The request handler for the given guard, page files, recording control and feed.
function makeRoutes({ guard, files, control, feed }) {
  const posts = new Map([['/api/start', () => control.start()], ['/api/stop', () => control.stop()]]);
  const gets = new Map([
    ['/', (request, response) => { response.writeHead(302, { ...COMMON_HEADERS, location: '/app' }); response.end(); }],
    ['/api/status', async (request, response) => reply(response, await control.status())],
    ['/api/events', (request, response) => sendEvents(feed, response)],
    ['/api/audio', (request, response) => sendAudio(control, response)],
    ['/api/transcript', (request, response) => sendTranscript(feed, response)],
  ]);
  return async (request, response) => {
    const refusal = await guard.refusal(request);
    if (refusal) return sendJson(response, 403, { error: refusal.error }, refusal.closeConnection ? { connection: 'close' } : {});
    const pathname = request.url.split('?')[0];
    if (request.method === 'POST' && posts.has(pathname)) {
      if (!guard.originAllowed(request)) return sendJson(response, 403, { error: 'Origem não permitida' });
      request.resume();
      const outcome = await posts.get(pathname)();
      if (outcome.error) logFailure(`falha em ${pathname}: ${outcome.error}`);
      return reply(response, outcome);
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') return sendText(response, 405, 'Método não permitido\n');
    if (gets.has(pathname)) return gets.get(pathname)(request, response);
    if (!serveStatic(files, pathname, response)) sendText(response, 404, 'Não encontrado\n');
  };
}

module.exports = { makeRoutes };
