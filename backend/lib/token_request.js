// Asks the speech service's token endpoint for a streaming token with the API key. The
// certificate is always verified (Node's roots plus NODE_EXTRA_CA_CERTS). A host name is tried
// at every address it resolves to, in turn, so that a service listening on only one of IPv6 and
// IPv4 is reached on any Node.js (18 tries only the first address by default). Error texts name
// the failure and the reply's status, never the key, the token or the reply's body: a service
// that cannot be reached is named with the reason in words, a refused key is marked as such.
'use strict';

const https = require('node:https');
const { readCappedBody } = require('./body_reader');
const { networkReason } = require('./network_reason');

const TOKEN_PATH = '/v3/token?expires_in_seconds=600';
const TOKEN_TIMEOUT_MS = 10000;
const MAX_REPLY_BYTES = 64 * 1024;
// The statuses with which the token endpoint refuses the key itself.
const KEY_REFUSED_STATUSES = new Set([401, 403]);

// "host" or "host:port" (an IPv6 address in brackets); null when it is anything else.
function parseSpeechHost(text) {
  if (!text || /[/?#@\\\s]/.test(text)) return null;
  let url;
  try {
    url = new URL(`https://${text}`);
  } catch {
    return null;
  }
  return { hostname: url.hostname.replace(/^\[(.*)\]$/, '$1'), port: url.port ? Number(url.port) : 443 };
}

function tokenFromBody(body) {
  let value;
  try {
    value = JSON.parse(body);
  } catch {
    return { error: 'JSON do token: a resposta não é JSON válido' };
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value) || typeof value.token !== 'string') {
    return { error: 'Resposta sem campo token' };
  }
  return { token: value.token };
}

// Resolves to { token }, { error, keyRefused: true } or { error }.
function requestStreamToken(speechHost, apiKey) {
  const target = parseSpeechHost(speechHost);
  if (!target) return Promise.resolve({ error: `ORVANE_SPEECH_HOST inválido: ${JSON.stringify(speechHost)}` });
  return new Promise((resolve) => {
    const fail = (text) => resolve({ error: `Falha ao obter token: ${text}` });
    const unreachable = (error) => resolve({
      error: `Não foi possível conectar ao serviço de transcrição em ${speechHost}: ${networkReason(error)}` });
    const request = https.request({
      ...target, path: TOKEN_PATH, method: 'GET', agent: false, rejectUnauthorized: true, autoSelectFamily: true,
      headers: { authorization: apiKey, accept: 'application/json' },
    });
    const timeout = Object.assign(new Error(`sem resposta em ${TOKEN_TIMEOUT_MS / 1000} s`), { code: 'ETIMEDOUT' });
    const timer = setTimeout(() => request.destroy(timeout), TOKEN_TIMEOUT_MS);
    // Until a reply comes, a failure means that the service was not reached.
    let replied = false;
    request.on('error', (error) => {
      clearTimeout(timer);
      if (replied) fail(error.message);
      else unreachable(error);
    });
    request.on('response', (response) => {
      replied = true;
      const status = response.statusCode;
      if (status < 200 || status > 299) {
        clearTimeout(timer);
        response.resume();
        request.destroy();
        if (KEY_REFUSED_STATUSES.has(status)) {
          return resolve({ error: `O serviço de transcrição recusou a chave ASSEMBLYAI_API_KEY (status ${status})`, keyRefused: true });
        }
        return fail(`status ${status}`);
      }
      readCappedBody(request, response, { maxBytes: MAX_REPLY_BYTES }).then((read) => {
        clearTimeout(timer);
        if (read.error) fail(read.error.message);
        else resolve(tokenFromBody(read.body.toString('utf8')));
      });
    });
    request.end();
  });
}

module.exports = { requestStreamToken };
