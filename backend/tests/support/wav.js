// The recorder's WAV files for the tests: 16 kHz mono 16-bit PCM behind a 44-byte header.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const HEADER_BYTES = 44;

// Writes `data` into the data folder's WAV file behind a header that declares `declared` data
// bytes (a recording cut by a kill leaves less than it holds). The file's path.
function writeWav(folder, declared, data) {
  const header = Buffer.alloc(HEADER_BYTES);
  header.write('RIFF', 0, 'latin1');
  header.write('WAVEfmt ', 8, 'latin1');
  [[16, 16, 4], [1, 20, 2], [1, 22, 2], [16000, 24, 4], [32000, 28, 4], [2, 32, 2], [16, 34, 2]]
    .forEach(([value, offset, size]) => header.writeUIntLE(value, offset, size));
  header.write('data', 36, 'latin1');
  const file = path.join(folder, 'reuniao_audio.wav');
  fs.writeFileSync(file, Buffer.concat([header, data]));
  declareSizes(file, declared);
  return file;
}

// Rewrites the two size fields of the file's header in place to declare `declared` data bytes.
function declareSizes(file, declared) {
  const sizes = Buffer.alloc(4);
  const fd = fs.openSync(file, 'r+');
  try {
    sizes.writeUInt32LE(36 + declared);
    fs.writeSync(fd, sizes, 0, 4, 4);
    sizes.writeUInt32LE(declared);
    fs.writeSync(fd, sizes, 0, 4, 40);
  } finally {
    fs.closeSync(fd);
  }
}

// The fields of a WAV file's header, its length, and whether any sample is not silent.
function readWav(file) {
  const bytes = fs.readFileSync(file);
  const samples = bytes.subarray(HEADER_BYTES);
  let loud = false;
  for (let i = 0; i + 1 < samples.length && !loud; i += 2) loud = Math.abs(samples.readInt16LE(i)) > 1000;
  return {
    riff: bytes.toString('latin1', 0, 4), riffSize: bytes.readUInt32LE(4), wave: bytes.toString('latin1', 8, 12),
    format: bytes.readUInt16LE(20), channels: bytes.readUInt16LE(22), rate: bytes.readUInt32LE(24), bits: bytes.readUInt16LE(34),
    dataSize: bytes.readUInt32LE(40), fileSize: bytes.length, loud,
  };
}

module.exports = { writeWav, declareSizes, readWav };
