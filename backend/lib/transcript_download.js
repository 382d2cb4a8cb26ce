// The transcript as a text download (GET /api/transcript), told to the page's download
// listeners as begun or refused; a 404 while there is no transcript.
'use strict';

const { sendJson, sendText, attachment } = require('./http_reply');
const { transcriptText } = require('./transcript_text');

const TRANSCRIPT_DOWNLOAD_NAME = 'reuniao_transcricao.txt';

function sendTranscript(feed, request, response, notify) {
  const current = feed.latest();
  if (!current) {
    notify({ file: TRANSCRIPT_DOWNLOAD_NAME, error: 'Não há transcrição' });
    return sendJson(response, 404, { error: 'Não há transcrição' });
  }
  if (request.method !== 'HEAD') notify({ file: TRANSCRIPT_DOWNLOAD_NAME });
  sendText(response, 200, transcriptText(current.transcript), attachment(TRANSCRIPT_DOWNLOAD_NAME));
}

module.exports = { sendTranscript };
