// Starts and stops recordings through the recorder, one action at a time. With an API key a
// start first obtains a streaming token and leaves it in the data folder's token file, where
// the recorder takes it; without one the recorder's own key (or its error text) decides. It
// also remembers since when the current recording runs, for the page's timer.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const recorder = require('./recorder_client');
const { requestStreamToken } = require('./token_request');
const { writePrivateFile } = require('./data_folder');

const TOKEN_FILE_NAME = 'stream_token.txt';
const AUDIO_FILE_NAME = 'reuniao_audio.wav';
const WAV_HEADER_BYTES = 44;

// Outcomes: { recorder: 'recording' | 'idle', since, previous } on success, else
// { error, httpStatus, recorder? } with the text the page shows.
class RecordingControl {
  constructor(settings, folder, folderCheck) {
    this.settings = settings;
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
      if (reply.status !== 200 || reply.body.status !== 'recording') return recorderRefusal(reply);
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
    if (refusal) return { error: `Não foi possível gravar o token: ${refusal}`, httpStatus: 500 };
    const got = await requestStreamToken(this.settings.speechHost, this.settings.apiKey);
    if (got.error) return { error: got.error, httpStatus: 502 };
    try {
      writePrivateFile(this.folder, TOKEN_FILE_NAME, got.token);
    } catch (error) {
      return { error: `Não foi possível gravar o token: ${error.code || error.message}`, httpStatus: 500 };
    }
    return null;
  }

  state(status) {
    if (status === 'recording' && this.since === null) this.since = Date.now();
    if (status === 'idle') this.since = null;
    return { recorder: status, since: this.since, previous: this.hasRecording() };
  }

  // Whether the data folder holds the audio of an earlier recording, which a start replaces.
  hasRecording() {
    try {
      const info = fs.lstatSync(path.join(this.folder, AUDIO_FILE_NAME));
      return info.isFile() && info.size > WAV_HEADER_BYTES;
    } catch {
      return false;
    }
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
