// The data folder shared with the recorder, "agente-orvane": in $TMPDIR when TMPDIR is set,
// otherwise in the user's state folder ($XDG_STATE_HOME, default ~/.local/state), which no
// other user can create first and a reboot does not empty. A TMPDIR may be shared between
// users, so the folder must be private: it is created with mode 0700 (its missing parents
// too), one that is ours but open to others is made private again, and one that is a symbolic
// link, not a folder or someone else's is refused. Files in it are created 0600 and written
// atomically (a temporary file in the folder, then a rename), never through a link, and
// nothing but regular files is read there.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const DATA_DIR_NAME = 'agente-orvane';
const PRIVATE_MODE = 0o700;
const { O_WRONLY, O_CREAT, O_EXCL, O_NOFOLLOW, O_RDONLY, O_NONBLOCK } = fs.constants;

// Where the user's programs keep state that outlives a reboot.
function stateFolder(env) {
  if (env.XDG_STATE_HOME && path.isAbsolute(env.XDG_STATE_HOME)) return env.XDG_STATE_HOME;
  return path.join(env.HOME ? env.HOME : os.userInfo().homedir, '.local', 'state');
}

// The folder for the environment `env`, the rule the recorder follows too.
function dataFolderPath(env = process.env) {
  return path.join(env.TMPDIR ? env.TMPDIR : stateFolder(env), DATA_DIR_NAME);
}

// Creates the folder when missing and checks it; the text of the refusal, or null when usable.
function ensureDataFolder(folder) {
  try {
    fs.mkdirSync(path.dirname(folder), { recursive: true, mode: PRIVATE_MODE });
    try {
      fs.mkdirSync(folder, { mode: PRIVATE_MODE });
    } catch (error) {
      if (error.code !== 'EEXIST') throw error;
    }
    const info = fs.lstatSync(folder);
    if (info.isSymbolicLink() || !info.isDirectory() || info.uid !== process.geteuid()) return `Pasta de dados insegura: ${folder}`;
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

// Opens `name` in the folder for reading, not following a link; a pipe or a device there is
// opened without waiting and refused (it throws, with the code ENOTREG). The descriptor
// stays non-blocking, which changes nothing for a regular file.
function openDataFile(folder, name) {
  const fd = fs.openSync(path.join(folder, name), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  const info = fs.fstatSync(fd);
  if (info.isFile()) return { fd, info };
  fs.closeSync(fd);
  throw Object.assign(new Error(`${name} nao e um arquivo comum`), { code: 'ENOTREG' });
}

// The whole regular file, not following a link, with its status as it was opened:
// { content (a Buffer), info }; null when it cannot be read.
function readDataFile(folder, name) {
  let fd;
  try {
    let info;
    ({ fd, info } = openDataFile(folder, name));
    return { content: readToEnd(fd, info.size), info };
  } catch {
    return null;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

module.exports = { dataFolderPath, ensureDataFolder, writePrivateFile, openDataFile, readDataFile };
