// The socket-owner lookup against the kernel's real tables, filled well beyond the first page
// that a single read of them returns.
'use strict';

const assert = require('node:assert');
const net = require('node:net');
const os = require('node:os');
const { test } = require('node:test');
const { peerOwner, listenerOwner } = require('../lib/socket_owner');

const CONNECTIONS = 300;

test('finds the owner of a connection among hundreds of sockets', async (t) => {
  const accepted = [];
  const server = net.createServer((socket) => accepted.push(socket));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const clients = [];
  t.after(() => {
    for (const socket of [...clients, ...accepted]) socket.destroy();
    server.close();
  });
  const { port } = server.address();
  for (let i = 0; i < CONNECTIONS; i += 1) {
    clients.push(await new Promise((resolve, reject) => {
      const socket = net.connect(port, '127.0.0.1', () => resolve(socket));
      socket.once('error', reject);
    }));
  }
  while (accepted.length < CONNECTIONS) await new Promise((resolve) => setTimeout(resolve, 10));

  const uid = os.userInfo().uid;
  assert.strictEqual(await peerOwner(accepted[0]), uid);
  assert.strictEqual(await peerOwner(accepted[CONNECTIONS - 1]), uid);
  assert.strictEqual(await listenerOwner('127.0.0.1', port), uid);
});
