// Asks the speech service's token endpoint for a streaming token with the API key. The
// certificate is always verified (Node's roots plus NODE_EXTRA_CA_CERTS). A host name is tried
// at every address it resolves to, in turn, so that a service listening on only one of IPv6 and
// IPv4 is reached on any Node.js (18 tries only the first address by default). Error texts name
// the failure and the reply's status, never the key, the token or the reply's body.
'use strict';

const https = require('node:https');

const TOKEN_PATH = '/v3/token?expires_in_seconds=600';
const TOKEN_TIMEOUT_MS = 10000;
const MAX_REPLY_BYTES = 64 * 1024;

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
    return { error: 'JSON do token: a resposta nao e JSON valido' };
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value) || typeof value.token !== 'string') {
    return { error: 'Resposta sem campo token' };
  }
  return { token: value.token };
}

// Resolves to { token } or { error }.
function requestStreamToken(speechHost, apiKey) {
  const target = parseSpeechHost(speechHost);
  if (!target) return Promise.resolve({ error: `ORVANE_SPEECH_HOST invalido: ${JSON.stringify(speechHost)}` });
  return new Promise((resolve) => {
    const fail = (text) => resolve({ error: `Falha ao obter token: ${text}` });
    const request = https.request({
      ...target, path: TOKEN_PATH, method: 'GET', agent: false, rejectUnauthorized: true, autoSelectFamily: true,
      headers: { authorization: apiKey, accept: 'application/json' },
    });
    const timer = setTimeout(() => request.destroy(new Error(`sem resposta em ${TOKEN_TIMEOUT_MS / 1000} s`)), TOKEN_TIMEOUT_MS);
    request.on('error', (error) => { clearTimeout(timer); fail(error.message); });
    request.on('response', (response) => {
      if (response.statusCode < 200 || response.statusCode > 299) {
        clearTimeout(timer);
        response.resume();
        request.destroy();
        return fail(`status ${response.statusCode}`);
      }
      const chunks = [];
      let size = 0;
      response.on('error', (error) => { clearTimeout(timer); fail(error.message); });
      response.on('data', (chunk) => {
        size += chunk.length;
        if (size > MAX_REPLY_BYTES) request.destroy(new Error('resposta grande demais'));
        else chunks.push(chunk);
      });
      response.on('end', () => { clearTimeout(timer); resolve(tokenFromBody(Buffer.concat(chunks).toString('utf8'))); });
    });
    request.end();
  });
}

module.exports = { requestStreamToken };
