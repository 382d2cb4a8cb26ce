// The recording's audio as a download, streamed through from the recorder's GET /audio as it
// arrives. Only once the recording has stopped: before that the file's header still declares
// no data.
'use strict';

const recorder = require('./recorder_client');
const { COMMON_HEADERS, sendJson, attachment } = require('./http_reply');

const AUDIO_DOWNLOAD_NAME = 'reuniao_audio.wav';

async function sendAudio(control, response) {
  const state = await control.status();
  if (state.error) return sendJson(response, state.httpStatus, { error: state.error });
  if (state.recorder === 'recording') return sendJson(response, 409, { error: 'Pare a gravação antes de baixar o áudio' });
  const opened = await recorder.openAudio();
  if (opened.failure) return sendJson(response, 502, { error: opened.message });
  const { response: upstream, request } = opened;
  if (upstream.statusCode !== 200) {
    upstream.resume();
    return sendJson(response, 404, { error: 'Não há áudio gravado' });
  }
  const headers = { ...COMMON_HEADERS, 'content-type': 'audio/wav', ...attachment(AUDIO_DOWNLOAD_NAME) };
  if (upstream.headers['content-length']) headers['content-length'] = upstream.headers['content-length'];
  response.writeHead(200, headers);
  // A user who cancels the download ends the request to the recorder too; a recorder that
  // breaks off leaves a download the browser sees as failed.
  response.on('close', () => request.destroy());
  upstream.on('error', () => response.destroy());
  upstream.pipe(response);
}

module.exports = { sendAudio };
