// The data folder shared with the recorder: the temporary folder joined with "agente-orvane".
// The temporary folder is shared between users, so the folder must be private: it is created
// with mode 0700, one that is ours but open to others is made private again, and one that is
// a symbolic link, not a folder or someone else's is refused. Files in it are created 0600 and
// written atomically (a temporary file in the folder, then a rename), never through a link.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const DATA_DIR_NAME = 'agente-orvane';
const PRIVATE_MODE = 0o700;
const { O_WRONLY, O_CREAT, O_EXCL, O_NOFOLLOW, O_RDONLY } = fs.constants;

function dataFolderPath() {
  return path.join(os.tmpdir(), DATA_DIR_NAME);
}

// Creates the folder when missing and checks it; the text of the refusal, or null when usable.
function ensureDataFolder(folder) {
  try {
    fs.mkdirSync(path.dirname(folder), { recursive: true });
    try {
      fs.mkdirSync(folder, { mode: PRIVATE_MODE });
    } catch (error) {
      if (error.code !== 'EEXIST') throw error;
    }
    const info = fs.lstatSync(folder);
    if (info.isSymbolicLink() || !info.isDirectory()) return `a pasta de dados ${folder} nao e uma pasta`;
    if (info.uid !== process.geteuid()) return `a pasta de dados ${folder} pertence a outro usuario`;
    if ((info.mode & 0o777) !== PRIVATE_MODE) fs.chmodSync(folder, PRIVATE_MODE);
    return null;
  } catch (error) {
    return `a pasta de dados ${folder} nao pode ser usada: ${error.code || error.message}`;
  }
}

// Writes `content` to `name` in the folder: readers see the old file or the whole new one.
function writePrivateFile(folder, name, content) {
  const temporary = path.join(folder, `.${name}.${crypto.randomBytes(6).toString('hex')}.tmp`);
  const fd = fs.openSync(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0o600);
  try {
    try {
      fs.writeSync(fd, content);
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    fs.renameSync(temporary, path.join(folder, name));
  } catch (error) {
    fs.rmSync(temporary, { force: true });
    throw error;
  }
}

// Reads from `fd` until the end, expecting about `size` bytes: a short read of a regular file
// is its end, so the usual case takes one read.
function readToEnd(fd, size) {
  let buffer = Buffer.allocUnsafe(size + 1);
  let length = 0;
  for (;;) {
    const got = fs.readSync(fd, buffer, length, buffer.length - length, null);
    length += got;
    if (got === 0 || length < buffer.length) return buffer.subarray(0, length);
    const larger = Buffer.allocUnsafe(buffer.length * 2);
    buffer.copy(larger);
    buffer = larger;
  }
}

// The whole file, not following a link, with its status as it was opened:
// { content (a Buffer), info }; null when it cannot be read.
function readDataFile(folder, name) {
  let fd;
  try {
    fd = fs.openSync(path.join(folder, name), O_RDONLY | O_NOFOLLOW);
    const info = fs.fstatSync(fd);
    return { content: readToEnd(fd, info.size), info };
  } catch {
    return null;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

module.exports = { dataFolderPath, ensureDataFolder, writePrivateFile, readDataFile };
