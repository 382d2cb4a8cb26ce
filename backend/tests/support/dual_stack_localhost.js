// Preloaded into the server by a test (node --require): "localhost" resolves to both loopback
// addresses, in the order LOCALHOST_ORDER gives ("6,4" or "4,6"), as on a machine whose
// /etc/hosts names both. Every other name resolves as usual.
'use strict';

const dns = require('node:dns');

const LOOPBACK = { 4: '127.0.0.1', 6: '::1' };
const families = (process.env.LOCALHOST_ORDER || '6,4').split(',').map(Number);
const systemLookup = dns.lookup;

dns.lookup = function lookup(hostname, options, callback) {
  if (typeof options === 'function') [options, callback] = [{}, options];
  if (typeof options === 'number') options = { family: options };
  if (hostname !== 'localhost') return systemLookup.call(dns, hostname, options, callback);
  const wanted = families.filter((family) => !options.family || options.family === family);
  const addresses = wanted.map((family) => ({ address: LOOPBACK[family], family }));
  process.nextTick(() => {
    if (options.all) callback(null, addresses);
    else callback(null, addresses[0].address, addresses[0].family);
  });
  return {};
};
