// The server's settings, read once from its environment. The server must never be reachable
// from other computers, so a HOSTNAME that is not a loopback address is refused, and so is a
// PORT that is not a TCP port number.
'use strict';

const net = require('node:net');

const DEFAULT_PORT = 3847;
const DEFAULT_HOSTNAME = '127.0.0.1';
const DEFAULT_SPEECH_HOST = 'streaming.assemblyai.com';

function isLoopbackHostname(name) {
  if (name === 'localhost' || name === '::1') return true;
  return net.isIPv4(name) && name.startsWith('127.');
}

function parsePort(text) {
  if (!/^\d{1,5}$/.test(text)) return null;
  const port = Number(text);
  return port >= 1 && port <= 65535 ? port : null;
}

// The settings, or { error } with the one line to print.
function readSettings(env) {
  const hostname = env.HOSTNAME === undefined ? DEFAULT_HOSTNAME : env.HOSTNAME;
  if (!isLoopbackHostname(hostname)) {
    return { error: `HOSTNAME nao e um endereco de loopback: ${JSON.stringify(hostname)}` };
  }
  const port = env.PORT === undefined ? DEFAULT_PORT : parsePort(env.PORT);
  if (port === null) return { error: `PORT invalida: ${JSON.stringify(env.PORT)}` };
  // An empty key (a template line such as "ASSEMBLYAI_API_KEY=") counts as no key.
  const apiKey = env.ASSEMBLYAI_API_KEY ? env.ASSEMBLYAI_API_KEY : null;
  const speechHost = env.ORVANE_SPEECH_HOST ? env.ORVANE_SPEECH_HOST : DEFAULT_SPEECH_HOST;
  return { hostname, port, apiKey, speechHost };
}

module.exports = { readSettings };
