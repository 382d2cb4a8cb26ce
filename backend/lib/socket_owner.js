// Which user owns a TCP socket on this machine, read from the kernel's socket tables of the
// network namespace (/proc/net/tcp and /proc/net/tcp6). Loopback TCP is open to every local
// user, so the server serves only its own user's connections and talks only to its own
// user's recorder. A socket that no process holds any more (closing, or still waiting in an
// accept queue) has no owner. The kernel walks its whole table for each read (a few ms), so
// the reads are asynchronous. Results are promises of a uid, or of null when no owner is known.
'use strict';

const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');

const TABLES = ['/proc/net/tcp', '/proc/net/tcp6'];
const LISTEN_STATE = '0A';
const WILDCARDS = ['0.0.0.0', '::'];

// One form for every address: IPv4 as its IPv4-mapped IPv6 address, IPv6 written the one
// canonical way; null for a text that is no address.
function canonicalAddress(text) {
  const kind = net.isIP(text);
  if (kind === 0) return null;
  try {
    return new URL(`http://[${kind === 4 ? `::ffff:${text}` : text}]/`).hostname;
  } catch {
    return null; // an address with a zone, which loopback never has
  }
}

// A table's address (hex words of 32 bits, each in the machine's byte order) as text.
function tableAddress(hex) {
  const bytes = Buffer.alloc(hex.length / 2);
  for (let word = 0; word * 8 < hex.length; word += 1) {
    const value = parseInt(hex.slice(word * 8, word * 8 + 8), 16);
    if (os.endianness() === 'LE') bytes.writeUInt32LE(value, word * 4);
    else bytes.writeUInt32BE(value, word * 4);
  }
  if (bytes.length === 4) return canonicalAddress([...bytes].join('.'));
  const groups = [];
  for (let at = 0; at < 16; at += 2) groups.push(bytes.readUInt16BE(at).toString(16));
  return canonicalAddress(groups.join(':'));
}

function tableEndpoint(field) {
  const [hex, port] = field.split(':');
  return { address: tableAddress(hex), port: parseInt(port, 16) };
}

function parseTable(text) {
  const sockets = [];
  for (const line of text.split('\n').slice(1)) {
    const fields = line.trim().split(/\s+/);
    if (fields.length < 10 || fields[9] === '0') continue;
    sockets.push({ local: tableEndpoint(fields[1]), remote: tableEndpoint(fields[2]), listening: fields[3] === LISTEN_STATE,
      uid: Number(fields[7]) });
  }
  return sockets;
}

// A table read to its end. The kernel hands out such a file a page per read and gives its
// size as 0, and Node 18's fs.promises.readFile then stops after the first read (some 25
// sockets), so the file is read piece by piece until a read brings nothing.
async function readTable(path) {
  const file = await fs.promises.open(path, 'r');
  try {
    const pieces = [];
    const buffer = Buffer.alloc(64 * 1024);
    for (;;) {
      const { bytesRead } = await file.read(buffer, 0, buffer.length, null);
      if (bytesRead === 0) return Buffer.concat(pieces).toString('latin1');
      pieces.push(Buffer.from(buffer.subarray(0, bytesRead)));
    }
  } finally {
    await file.close();
  }
}

async function readBothTables() {
  const texts = await Promise.all(TABLES.map((table) => readTable(table).catch(() => '')));
  return texts.flatMap(parseTable);
}

// Every socket of both tables that a process holds: { local, remote, listening, uid }. One
// read at a time serves every caller that asked before it began: a caller gets the next read
// that begins after its call, so a socket that stood at that moment is in it. Hundreds of
// connections opened at once (another user's flood) then cost a few reads, not one each.
let readUnderWay = null;
let nextRead = null;

function startRead() {
  readUnderWay = readBothTables().finally(() => { readUnderWay = null; });
  return readUnderWay;
}

function readSockets() {
  if (!readUnderWay) return startRead();
  if (!nextRead) {
    const again = () => { nextRead = null; return startRead(); };
    nextRead = readUnderWay.then(again, again);
  }
  return nextRead;
}

// The owner of the socket at the other end of the connected `socket`.
async function peerOwner(socket) {
  const peer = canonicalAddress(socket.remoteAddress || '');
  const own = canonicalAddress(socket.localAddress || '');
  if (peer === null || own === null) return null;
  const found = (await readSockets()).find((entry) => entry.local.address === peer && entry.local.port === socket.remotePort &&
    entry.remote.address === own && entry.remote.port === socket.localPort);
  return found ? found.uid : null;
}

// The owner of the listening socket that takes connections to `address`:`port`: in the
// kernel's order, one bound to that address, else one bound to the IPv4 wildcard, else one
// bound to the IPv6 wildcard. Null when there is none, or when they belong to several users.
async function listenerOwner(address, port) {
  const listeners = (await readSockets()).filter((entry) => entry.listening && entry.local.port === port);
  for (const bound of [address, ...WILDCARDS].map(canonicalAddress)) {
    const owners = new Set(listeners.filter((entry) => entry.local.address === bound).map((entry) => entry.uid));
    if (owners.size > 0) return owners.size === 1 ? [...owners][0] : null;
  }
  return null;
}

module.exports = { peerOwner, listenerOwner };
