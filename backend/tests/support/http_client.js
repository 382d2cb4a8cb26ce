// One HTTP request with Node's client, the whole reply collected: { status, headers, body }.
'use strict';

const http = require('node:http');

function request(port, method, target, headers = {}) {
  return new Promise((resolve, reject) => {
    const outgoing = http.request({ host: '127.0.0.1', port, method, path: target, headers: { host: `127.0.0.1:${port}`, ...headers }, agent: false });
    outgoing.on('error', reject);
    outgoing.on('response', (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    outgoing.end();
  });
}

// A POST from the server's own page.
function post(port, target) {
  return request(port, 'POST', target, { origin: `http://127.0.0.1:${port}` });
}

async function json(port, method, target, headers) {
  const reply = await (method === 'POST' && !headers ? post(port, target) : request(port, method, target, headers));
  return { status: reply.status, body: JSON.parse(reply.body.toString('utf8')) };
}

module.exports = { request, post, json };
