// Which connections and requests the server serves. Loopback TCP is open to every local user
// and every page a browser shows, so another user's connection is closed as soon as the
// kernel's socket table names its owner (it holds nothing and waits for nothing), and before
// any route runs a request must come over a connection of the user the server runs as, name
// the server under a loopback Host with its own port (which keeps pages of other sites out
// even through DNS rebinding), and not be one that a browser marks as made by another site's
// page (a media element or a link sends no Origin, so the browser's mark is what tells them
// apart). A request that changes state must also come from the server's own origin (no
// cross-site form or script can start or stop a recording).
'use strict';

const { peerOwner } = require('./socket_owner');

const OTHER_SITE_MARKS = new Set(['cross-site', 'same-site']);

function ownHosts(settings) {
  const names = new Set(['127.0.0.1', 'localhost', settings.hostname.includes(':') ? `[${settings.hostname}]` : settings.hostname]);
  return new Set([...names].map((name) => `${name}:${settings.port}`));
}

function makeRequestGuard(settings) {
  const hosts = ownHosts(settings);
  const origins = new Set([...hosts].map((host) => `http://${host}`));
  const user = process.geteuid();
  const connectionIsOurs = new WeakMap(); // socket -> a promise of whether its peer is the user's
  const asked = new WeakSet(); // sockets with a request waiting for the look-up
  const single = (request, name) => {
    const values = request.headersDistinct[name];
    return values && values.length === 1 ? values[0].toLowerCase() : null;
  };
  const peerAllowed = (socket) => {
    if (!connectionIsOurs.has(socket)) connectionIsOurs.set(socket, peerOwner(socket).then((owner) => owner === user));
    return connectionIsOurs.get(socket);
  };
  const hostAllowed = (request) => hosts.has(single(request, 'host'));
  const originAllowed = (request) => origins.has(single(request, 'origin'));
  const siteAllowed = (request) => originAllowed(request) ||
    !(request.headersDistinct['sec-fetch-site'] || []).some((mark) => OTHER_SITE_MARKS.has(mark.toLowerCase()));
  return {
    // Looks up the owner of a new connection and closes it at once when it is another user's,
    // unless a request of it is already waiting: that request's refusal then closes it.
    admit: (socket) => {
      peerAllowed(socket).then((ours) => { if (!ours && !asked.has(socket)) socket.destroy(); });
    },
    // Resolves to the refusal that every route gives `request` ({ error, closeConnection }), or
    // to null when it may be served. A connection of another user is closed after the refusal.
    refusal: async (request) => {
      asked.add(request.socket);
      if (!(await peerAllowed(request.socket))) return { error: 'Conexão de outro usuário não permitida', closeConnection: true };
      if (!hostAllowed(request)) return { error: 'Host não permitido', closeConnection: false };
      if (!siteAllowed(request)) return { error: 'Pedido de outro site não permitido', closeConnection: false };
      return null;
    },
    originAllowed,
  };
}

module.exports = { makeRequestGuard };
