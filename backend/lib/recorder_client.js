// Requests to the recorder's control interface on 127.0.0.1:9876. Each waits up to 15 s for
// the reply, longer than the recorder itself blocks (a start up to 10 s for its token, a stop
// about 10 s for the streaming connection). A refused connection means the recorder is not
// running, and so does a listener on the port that belongs to another user: the request is
// never sent to it. Results are values: { status, body } or { failure, message }.
'use strict';

const http = require('node:http');
const net = require('node:net');
const { readCappedBody } = require('./body_reader');
const { listenerOwner } = require('./socket_owner');

const RECORDER_HOST = '127.0.0.1';
const RECORDER_PORT = 9876;
const RECORDER_TIMEOUT_MS = 15000;
const MAX_JSON_BYTES = 64 * 1024;

const NOT_RUNNING = 'not_running';
const TIMED_OUT = 'timed_out';
const FAILED = 'failed';
// A recorder that refuses the connection, or a port held by another user's program.
const FOREIGN_LISTENER = 'EFOREIGNLISTENER';
const NOT_RUNNING_CODES = new Set(['ECONNREFUSED', FOREIGN_LISTENER]);

function failure(kind, error) {
  if (kind === NOT_RUNNING) return { failure: kind, message: 'O gravador não está em execução' };
  if (kind === TIMED_OUT) return { failure: kind, message: `O gravador não respondeu em ${RECORDER_TIMEOUT_MS / 1000} s` };
  return { failure: kind, message: `Falha ao falar com o gravador: ${error.message}` };
}

// Connects to the recorder's port and hands the connection to `done` once it stands, unless
// the listener there is not the user's own.
function connectToRecorder(options, done) {
  const socket = net.connect(RECORDER_PORT, RECORDER_HOST);
  socket.once('error', done);
  socket.once('connect', async () => {
    const owner = await listenerOwner(RECORDER_HOST, RECORDER_PORT);
    socket.removeListener('error', done);
    if (owner === process.geteuid()) return done(null, socket);
    socket.destroy();
    done(Object.assign(new Error('a porta do gravador pertence a outro usuario'), { code: FOREIGN_LISTENER }));
  });
}

// Sends one request; resolves to { response } once the status line and headers are in (the
// body not yet read), or to a failure. The time-out covers only that wait.
function openRequest(method, target) {
  return new Promise((resolve) => {
    const request = http.request({
      host: RECORDER_HOST, port: RECORDER_PORT, path: target, method, createConnection: connectToRecorder,
      headers: { 'content-length': 0 }, // no Origin: the recorder serves programs, never pages
    });
    const timer = setTimeout(() => { request.destroy(); resolve(failure(TIMED_OUT)); }, RECORDER_TIMEOUT_MS);
    request.on('error', (error) => {
      clearTimeout(timer);
      resolve(failure(NOT_RUNNING_CODES.has(error.code) ? NOT_RUNNING : FAILED, error));
    });
    request.on('response', (response) => { clearTimeout(timer); resolve({ response, request }); });
    request.end();
  });
}

// A request whose reply is a small JSON object: { status, body }, or a failure.
async function requestJson(method, target) {
  const opened = await openRequest(method, target);
  if (opened.failure) return opened;
  const { response, request } = opened;
  const read = await readCappedBody(request, response, { maxBytes: MAX_JSON_BYTES, timeoutMs: RECORDER_TIMEOUT_MS });
  if (read.error) return failure(FAILED, read.error);
  try {
    return { status: response.statusCode, body: JSON.parse(read.body.toString('utf8')) };
  } catch {
    return failure(FAILED, new Error(`resposta sem JSON (status ${response.statusCode})`));
  }
}

module.exports = {
  startRecording: () => requestJson('POST', '/start'),
  stopRecording: () => requestJson('POST', '/stop'),
  recorderStatus: () => requestJson('GET', '/status'),
  NOT_RUNNING, TIMED_OUT, FAILED,
};
