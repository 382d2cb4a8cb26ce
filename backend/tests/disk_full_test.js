// A data folder whose disk fills up while a recording's WAV file lies there: once the file has
// stopped growing the server tells the page that the disk is full ("audio" events carry the
// data folder as diskFull), the page says so, naming the folder, and both take it back when
// the disk has room again. The disk is a small tmpfs, which only root can mount.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { chromium } = require('playwright-core');
const { ServerProcess } = require('./support/server_process');
const { EventClient } = require('./support/event_client');

const PORT = 28487;
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

// Writes zeros into a new file until the disk refuses more.
function fill(file) {
  const fd = fs.openSync(file, 'w', 0o600);
  const block = Buffer.alloc(4096);
  try {
    for (;;) fs.writeSync(fd, block);
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  } finally {
    fs.closeSync(fd);
  }
}

function mountTmpfs(folder) {
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m,mode=0700', 'tmpfs', folder], { stdio: 'pipe' });
    return null;
  } catch (error) {
    return String(error.stderr || error.message).trim();
  }
}

describe('a full disk under the data folder', () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'backend-disk-'));
  const disk = path.join(work, 'disk');
  fs.mkdirSync(disk);
  const refusal = mountTmpfs(disk);
  let server; let events; let browser;

  before(async () => {
    if (refusal) return;
    server = await new ServerProcess({ port: PORT, tmpdir: disk }).start();
    // A recording's WAV file, as the recorder leaves it: a header and some audio.
    fs.writeFileSync(path.join(server.dataDir, 'reuniao_audio.wav'), Buffer.alloc(44 + 64000), { mode: 0o600 });
    events = await new EventClient(PORT, 'audio').connect();
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  });

  after(async () => {
    if (browser) await browser.close();
    if (events) events.close();
    if (server) await server.stop();
    if (!refusal) execFileSync('umount', ['-l', disk]);
    fs.rmSync(work, { recursive: true, force: true });
  });

  it('is told while it lasts, with the data folder named', { skip: refusal ? `no tmpfs: ${refusal}` : false }, async () => {
    const roomy = await events.find((reading) => reading.seconds === 2);
    assert.equal(roomy.event.diskFull, null);
    const filler = path.join(disk, 'filler');
    fill(filler);
    const full = await events.find((reading) => reading.diskFull !== null, roomy.index + 1);
    assert.equal(full.event.diskFull, server.dataDir);

    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${PORT}/app`);
    const notice = page.locator('#disk-full');
    await notice.waitFor({ state: 'visible', timeout: 10000 });
    assert.equal(await notice.textContent(),
      `O disco da pasta de dados ${server.dataDir} está cheio: nada mais está sendo salvo. Libere espaço no disco.`);

    fs.rmSync(filler);
    const room = await events.find((reading) => reading.diskFull === null, full.index + 1);
    assert.equal(room.event.seconds, 2);
    await notice.waitFor({ state: 'hidden', timeout: 10000 });
    await page.close();
  });
});
