// A loopback port on which nothing listens, for a test of a service out of reach: it was free
// a moment ago, and the tests run where nothing else takes ports meanwhile.
'use strict';

const net = require('node:net');

function unusedPort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

module.exports = { unusedPort };
