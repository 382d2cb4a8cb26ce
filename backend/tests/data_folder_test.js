// The data folder's checks and the atomic private write of the token file.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, it, beforeEach, afterEach } = require('node:test');
const { ensureDataFolder, writePrivateFile } = require('../lib/data_folder');

describe('the data folder', () => {
  let base;
  beforeEach(() => { base = fs.mkdtempSync(path.join(os.tmpdir(), 'data-folder-test-')); });
  afterEach(() => fs.rmSync(base, { recursive: true, force: true }));

  const mode = (file) => fs.lstatSync(file).mode & 0o777;

  it('is created private with its missing parents, and made private again when open', () => {
    const folder = path.join(base, 'missing', 'agente-orvane');
    assert.equal(ensureDataFolder(folder), null);
    assert.equal(mode(folder), 0o700);
    fs.chmodSync(folder, 0o777);
    assert.equal(ensureDataFolder(folder), null);
    assert.equal(mode(folder), 0o700);
  });

  it('is refused when it is a link, a file or someone else\'s', (t) => {
    const elsewhere = path.join(base, 'elsewhere');
    fs.mkdirSync(elsewhere, { mode: 0o700 });
    const cases = [
      ['link', (folder) => fs.symlinkSync(elsewhere, folder), /nao e uma pasta/],
      ['file', (folder) => fs.writeFileSync(folder, ''), /nao e uma pasta/],
    ];
    if (process.geteuid() === 0) {
      cases.push(['foreign', (folder) => { fs.mkdirSync(folder); fs.chmodSync(folder, 0o777); fs.chownSync(folder, 65534, 65534); }, /pertence a outro usuario/]);
    } else {
      t.diagnostic('not root: the foreign folder is not tried');
    }
    for (const [name, make, refusal] of cases) {
      const folder = path.join(base, name);
      make(folder);
      assert.match(ensureDataFolder(folder), refusal, name);
    }
    if (process.geteuid() === 0) assert.equal(mode(path.join(base, 'foreign')), 0o777, 'someone else\'s folder was changed');
  });

  it('takes a file written whole, 0600, without following a link at its name', () => {
    const folder = path.join(base, 'agente-orvane');
    ensureDataFolder(folder);
    const target = path.join(base, 'target');
    fs.writeFileSync(target, 'untouched');
    fs.symlinkSync(target, path.join(folder, 'stream_token.txt'));
    const umask = process.umask(0);
    try {
      writePrivateFile(folder, 'stream_token.txt', 'tok-1');
    } finally {
      process.umask(umask);
    }
    const written = path.join(folder, 'stream_token.txt');
    assert.equal(fs.readFileSync(written, 'utf8'), 'tok-1');
    assert.equal(mode(written), 0o600);
    assert.ok(fs.lstatSync(written).isFile());
    assert.equal(fs.readFileSync(target, 'utf8'), 'untouched');
    assert.deepEqual(fs.readdirSync(folder), ['stream_token.txt']);
  });
});
