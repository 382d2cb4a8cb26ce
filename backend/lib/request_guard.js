// Which requests the server serves. Every request must name the server under a loopback Host
// with its own port, which keeps pages of other sites out even through DNS rebinding; a
// request that changes state must also come from the server's own origin (no cross-site
// form or script can start or stop a recording).
'use strict';

function ownHosts(settings) {
  const names = new Set(['127.0.0.1', 'localhost', settings.hostname.includes(':') ? `[${settings.hostname}]` : settings.hostname]);
  return new Set([...names].map((name) => `${name}:${settings.port}`));
}

function makeRequestGuard(settings) {
  const hosts = ownHosts(settings);
  const origins = new Set([...hosts].map((host) => `http://${host}`));
  const single = (request, name) => {
    const values = request.headersDistinct[name];
    return values && values.length === 1 ? values[0].toLowerCase() : null;
  };
  return {
    hostAllowed: (request) => hosts.has(single(request, 'host')),
    originAllowed: (request) => origins.has(single(request, 'origin')),
  };
}

module.exports = { makeRequestGuard };
