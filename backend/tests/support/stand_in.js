// A small HTTP or HTTPS stand-in server for a test: the recorder's control interface on
// 127.0.0.1:9876, or the speech service's token endpoint (on 127.0.0.1 unless `host` names
// another address). Each request is written into a journal shared between stand-ins (so a test
// can see the order of calls across them) and answered by the route's handler; unknown routes
// get 404.
'use strict';

const http = require('node:http');
const https = require('node:https');

class StandIn {
  // `routes`: { 'POST /start': async (request, response) => ... }; `tls`: { cert, key } or null.
  constructor({ name, host = '127.0.0.1', port = 0, tls = null, routes = {}, journal = [] }) {
    this.name = name;
    this.host = host;
    this.port = port;
    this.routes = routes;
    this.journal = journal;
    const handler = (request, response) => this.handle(request, response);
    this.server = tls ? https.createServer(tls, handler) : http.createServer(handler);
    this.sockets = new Set();
    this.server.on('connection', (socket) => {
      this.sockets.add(socket);
      socket.on('close', () => this.sockets.delete(socket));
    });
  }

  listen() {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.port, this.host, () => {
        this.port = this.server.address().port;
        resolve(this);
      });
    });
  }

  requests() {
    return this.journal.filter((entry) => entry.stand_in === this.name);
  }

  async handle(request, response) {
    const entry = { stand_in: this.name, method: request.method, url: request.url, headers: request.headers };
    this.journal.push(entry);
    const route = this.routes[`${request.method} ${request.url}`];
    if (!route) {
      response.writeHead(404);
      return response.end();
    }
    await route(request, response);
  }

  close() {
    for (const socket of this.sockets) socket.destroy();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

function replyJson(response, status, value) {
  const body = JSON.stringify(value);
  response.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
  response.end(body);
}

// A handler that answers with `value` after `delayMs`.
function answer(status, value, delayMs = 0) {
  return (request, response) => new Promise((resolve) => setTimeout(() => { replyJson(response, status, value); resolve(); }, delayMs));
}

module.exports = { StandIn, answer, replyJson };
