// The data folder's checks and the atomic private write of the token file.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, it, beforeEach, afterEach } = require('node:test');
const { dataFolderPath, ensureDataFolder, writePrivateFile, readDataFile } = require('../lib/data_folder');
const { openAudioFile } = require('../lib/audio_file');

describe('the data folder', () => {
  let base;
  beforeEach(() => { base = fs.mkdtempSync(path.join(os.tmpdir(), 'data-folder-test-')); });
  afterEach(() => fs.rmSync(base, { recursive: true, force: true }));

  const mode = (file) => fs.lstatSync(file).mode & 0o777;

  it('lies in TMPDIR when it is set, else in the user\'s state folder', () => {
    const home = os.userInfo().homedir;
    const cases = [
      [{ TMPDIR: '/t', XDG_STATE_HOME: '/s', HOME: '/h' }, '/t/agente-orvane'],
      [{ XDG_STATE_HOME: '/s', HOME: '/h' }, '/s/agente-orvane'],
      [{ TMPDIR: '', XDG_STATE_HOME: '/s', HOME: '/h' }, '/s/agente-orvane'],
      [{ HOME: '/h' }, '/h/.local/state/agente-orvane'],
      [{ XDG_STATE_HOME: 'relative/state', HOME: '/h' }, '/h/.local/state/agente-orvane'],
      [{}, path.join(home, '.local/state/agente-orvane')],
      [{ HOME: '' }, path.join(home, '.local/state/agente-orvane')],
    ];
    for (const [env, expected] of cases) assert.equal(dataFolderPath(env), expected, JSON.stringify(env));
  });

  it('is created private with its missing parents, and made private again when open', () => {
    const folder = path.join(base, 'missing', 'deeper', 'agente-orvane');
    const umask = process.umask(0);
    try {
      assert.equal(ensureDataFolder(folder), null);
    } finally {
      process.umask(umask);
    }
    for (const made of [path.join(base, 'missing'), path.join(base, 'missing', 'deeper'), folder]) assert.equal(mode(made), 0o700, made);
    fs.chmodSync(folder, 0o777);
    assert.equal(ensureDataFolder(folder), null);
    assert.equal(mode(folder), 0o700);
  });

  it('is refused as unsafe when it is a link, a file, a pipe or someone else\'s in any mode', (t) => {
    const elsewhere = path.join(base, 'elsewhere');
    fs.mkdirSync(elsewhere, { mode: 0o700 });
    const foreign = (folderMode) => (folder) => { fs.mkdirSync(folder); fs.chmodSync(folder, folderMode); fs.chownSync(folder, 65534, 65534); };
    const cases = [
      ['link', (folder) => fs.symlinkSync(elsewhere, folder)],
      ['file', (folder) => fs.writeFileSync(folder, '')],
      ['pipe', (folder) => execFileSync('mkfifo', [folder])],
    ];
    if (process.geteuid() === 0) {
      cases.push(['foreign-700', foreign(0o700)], ['foreign-777', foreign(0o777)]);
    } else {
      t.diagnostic('not root: the foreign folders are not tried');
    }
    for (const [name, make] of cases) {
      const folder = path.join(base, name);
      make(folder);
      assert.equal(ensureDataFolder(folder), `Pasta de dados insegura: ${folder}`, name);
    }
    if (process.geteuid() === 0) assert.equal(mode(path.join(base, 'foreign-777')), 0o777, 'someone else\'s folder was changed');
  });

  it('reads nothing there but regular files, never waiting on a pipe', () => {
    const folder = path.join(base, 'agente-orvane');
    ensureDataFolder(folder);
    for (const name of ['live_transcript.json', 'reuniao_audio.wav']) execFileSync('mkfifo', [path.join(folder, name)]);
    assert.equal(readDataFile(folder, 'live_transcript.json'), null);
    assert.equal(openAudioFile(folder), null);
    fs.writeFileSync(path.join(folder, 'regular.json'), '{}');
    assert.equal(readDataFile(folder, 'regular.json').content.toString(), '{}');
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
