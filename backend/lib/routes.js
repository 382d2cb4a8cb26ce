// The server's routes: the page under /app, and the page's API under /api (state, start,
// stop, Server-Sent Events, the two downloads). The events tell the page the live transcript
// ("transcript"), how much audio the recording holds ("audio") and each download that began
// or was refused ("download"). Every request passes the guard's checks first; the
// state-changing ones the Origin check as well.
'use strict';

const { sendJson, sendText, COMMON_HEADERS } = require('./http_reply');
const { serveStatic } = require('./static_files');
const { sendAudio } = require('./audio_download');
const { sendTranscript } = require('./transcript_download');
const { sendEvents } = require('./page_events');
const { Listeners } = require('./listeners');
const { logFailure } = require('./log');

function reply(response, outcome) {
  const { httpStatus, ...body } = outcome;
  sendJson(response, outcome.error ? httpStatus : 200, body);
}

// The request handler for the given guard, page files, recording control, transcript feed,
// audio meter and data folder.
function makeRoutes({ guard, files, control, feed, meter, folder }) {
  const downloads = new Listeners();
  const notify = (notice) => downloads.tell(notice);
  const start = async () => {
    const outcome = await control.start();
    if (outcome.recorder === 'recording') meter.restart();
    return outcome;
  };
  const posts = new Map([['/api/start', start], ['/api/stop', () => control.stop()]]);
  const gets = new Map([
    ['/', (request, response) => { response.writeHead(302, { ...COMMON_HEADERS, location: '/app' }); response.end(); }],
    ['/api/status', async (request, response) => reply(response, await control.status())],
    ['/api/events', (request, response) => sendEvents({ feed, meter, downloads }, response)],
    ['/api/audio', (request, response) => sendAudio(control, folder, request, response, notify)],
    ['/api/transcript', (request, response) => sendTranscript(feed, request, response, notify)],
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
