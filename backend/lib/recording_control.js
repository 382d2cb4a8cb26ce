// Starts and stops recordings through the recorder, one action at a time. With an API key a
// start first obtains a streaming token and leaves it in the data folder's token file, where
// the recorder takes it; without one the recorder's own key (or its error text) decides. It
// also remembers since when the current recording runs, for the page's timer.
'use strict';

const recorder = require('./recorder_client');
const { requestStreamToken } = require('./token_request');
const { writePrivateFile } = require('./data_folder');
const { missingKeyHint, refusedKeyHint } = require('./key_advice');
const { WAV_HEADER_BYTES, audioFileStatus } = require('./audio_file');

const TOKEN_FILE_NAME = 'stream_token.txt';
// The recorder's refusal of a start for want of both a token file and a key.
const NO_KEY_TEXT = 'Sem token local e sem ASSEMBLYAI_API_KEY';

// Outcomes: { recorder: 'recording' | 'idle', since, previous } on success, else
// { error, httpStatus, recorder?, hint? } with the texts the page shows.
class RecordingControl {
  // `keyFile` is the path of the .env.local file from which the server gets its key.
  constructor(settings, folder, folderCheck, keyFile) {
    this.settings = settings;
    this.keyFile = keyFile;
    this.folder = folder;
    this.folderCheck = folderCheck;
    this.since = null;
    this.queue = Promise.resolve();
  }

  // Runs `action` after every earlier one has ended.
  serialized(action) {
    const run = this.queue.then(action);
    this.queue = run.catch(() => {});
    return run;
  }

  start() {
    return this.serialized(async () => {
      if (this.settings.apiKey) {
        const prepared = await this.leaveToken();
        if (prepared) return prepared;
      }
      const reply = await recorder.startRecording();
      if (reply.failure) return recorderFailure(reply);
      if (reply.status !== 200 || reply.body.status !== 'recording') return this.withKeyHint(recorderRefusal(reply));
      return this.state('recording');
    });
  }

  stop() {
    return this.serialized(async () => {
      const reply = await recorder.stopRecording();
      if (reply.failure) return recorderFailure(reply);
      if (reply.status !== 200 || reply.body.status !== 'idle') return recorderRefusal(reply);
      return this.state('idle');
    });
  }

  async status() {
    const reply = await recorder.recorderStatus();
    if (reply.failure) return recorderFailure(reply);
    const status = reply.body.status;
    if (reply.status !== 200 || (status !== 'recording' && status !== 'idle')) return recorderRefusal(reply);
    return this.state(status);
  }

  // Fetches a token and writes the token file; an outcome only when that failed.
  async leaveToken() {
    const refusal = this.folderCheck();
    if (refusal) return { error: refusal, httpStatus: 500 };
    const got = await requestStreamToken(this.settings.speechHost, this.settings.apiKey);
    if (got.keyRefused) return { error: got.error, httpStatus: 502, hint: refusedKeyHint(this.keyFile, this.settings.apiKey) };
    if (got.error) return { error: got.error, httpStatus: 502 };
    try {
      writePrivateFile(this.folder, TOKEN_FILE_NAME, got.token);
    } catch (error) {
      return { error: `Não foi possível gravar o token: ${error.code || error.message}`, httpStatus: 500 };
    }
    return null;
  }

  // A refusal for want of a key also says where the key goes, or why it was not read.
  withKeyHint(outcome) {
    if (!outcome.error.startsWith(NO_KEY_TEXT)) return outcome;
    return { ...outcome, hint: missingKeyHint(this.keyFile) };
  }

  state(status) {
    if (status === 'recording' && this.since === null) this.since = Date.now();
    if (status === 'idle') this.since = null;
    return { recorder: status, since: this.since, previous: this.hasRecording() };
  }

  // Whether the data folder holds the audio of an earlier recording, which a start replaces.
  hasRecording() {
    const info = audioFileStatus(this.folder);
    return info !== null && info.size > WAV_HEADER_BYTES;
  }
}

function recorderFailure(reply) {
  const httpStatus = reply.failure === recorder.NOT_RUNNING ? 503 : reply.failure === recorder.TIMED_OUT ? 504 : 502;
  const outcome = { error: reply.message, httpStatus };
  if (reply.failure === recorder.NOT_RUNNING) outcome.recorder = 'not_running';
  return outcome;
}

// The recorder answered, but not with the expected state: its own error text when it gave one.
function recorderRefusal(reply) {
  const text = reply.body && typeof reply.body.error === 'string' ? reply.body.error : `O gravador recusou o pedido (status ${reply.status})`;
  return { error: text, httpStatus: 502 };
}

module.exports = { RecordingControl };
