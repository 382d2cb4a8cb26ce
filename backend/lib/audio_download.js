// The recording's audio as a download, read from the data folder's WAV file and sent in
// pieces, so that neither a long recording nor many downloads at once take much memory. Only
// while no recording runs. The header sent declares the sizes of what is sent, worked out
// from the file's length (the file's own header may still declare no data).
'use strict';

const fs = require('node:fs');
const { COMMON_HEADERS, sendJson, attachment } = require('./http_reply');
const { AUDIO_FILE_NAME, WAV_HEADER_BYTES, openAudioFile, headerWithSizes } = require('./audio_file');

const PIECE_BYTES = 64 * 1024;

// Answers with the audio; `notify({ file, error? })` hears that a download began or why not.
async function sendAudio(control, folder, request, response, notify) {
  const refuse = (status, error) => {
    notify({ file: AUDIO_FILE_NAME, error });
    sendJson(response, status, { error });
  };
  const state = await control.status();
  if (state.recorder === 'recording') return refuse(409, 'Pare a gravação antes de baixar o áudio');
  if (state.error && state.recorder !== 'not_running') return refuse(state.httpStatus, state.error);
  const audio = openAudioFile(folder);
  if (!audio) return refuse(404, 'Não há áudio gravado');
  response.writeHead(200, {
    ...COMMON_HEADERS, 'content-type': 'audio/wav', 'content-length': WAV_HEADER_BYTES + audio.data,
    ...attachment(AUDIO_FILE_NAME),
  });
  if (request.method === 'HEAD') {
    fs.closeSync(audio.fd);
    return response.end();
  }
  notify({ file: AUDIO_FILE_NAME });
  response.write(headerWithSizes(audio.header, audio.data));
  if (audio.data === 0) {
    fs.closeSync(audio.fd);
    return response.end();
  }
  const pieces = fs.createReadStream(null, {
    fd: audio.fd, start: WAV_HEADER_BYTES, end: WAV_HEADER_BYTES + audio.data - 1, highWaterMark: PIECE_BYTES,
  });
  // A file cut shorter meanwhile must not end as a download that looks complete.
  pieces.on('end', () => (pieces.bytesRead === audio.data ? response.end() : response.destroy()));
  pieces.on('error', () => response.destroy());
  response.on('close', () => pieces.destroy());
  pieces.pipe(response, { end: false });
}

module.exports = { sendAudio };
