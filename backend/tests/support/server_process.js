// Runs the real server (node server.js in backend/) as a child process for a test, with its
// own TMPDIR (unless `env` gives TMPDIR as undefined) and a chosen environment; collects both output streams; kills it with SIGKILL,
// as the shell does. Each test file gives its servers fixed ports of its own between 28471 and
// 28490: below the kernel's range of ephemeral ports (32768 and up), so that no client socket of
// a test running beside it can be holding one.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const BACKEND_DIR = path.join(__dirname, '..', '..');
const READY_TEXT = '[servidor] http em ';

class ServerProcess {
  constructor({ port, env = {}, tmpdir = null }) {
    this.port = port;
    this.tmpdir = tmpdir || fs.mkdtempSync(path.join(os.tmpdir(), 'backend-test-'));
    this.ownTmp = !tmpdir;
    this.dataDir = path.join(this.tmpdir, 'agente-orvane');
    this.env = { ...process.env, TMPDIR: this.tmpdir, PORT: String(port), HOSTNAME: '127.0.0.1', ...env };
    for (const name of ['ASSEMBLYAI_API_KEY', 'NODE_EXTRA_CA_CERTS', 'ORVANE_SPEECH_HOST']) {
      if (!(name in env)) delete this.env[name];
    }
    for (const [name, value] of Object.entries(this.env)) if (value === undefined) delete this.env[name]; // unset on purpose
    this.stdout = '';
    this.stderr = '';
  }

  // Starts the server; resolves once it printed its ready line (or rejects when it exits).
  start() {
    this.child = spawn(process.execPath, ['server.js'], { cwd: BACKEND_DIR, env: this.env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
    this.child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    return new Promise((resolve, reject) => {
      this.child.stdout.on('data', (chunk) => {
        this.stdout += chunk;
        if (this.stdout.includes(READY_TEXT)) resolve(this);
      });
      this.exited.then(({ code }) => reject(new Error(`server exited with ${code}: ${this.stderr}`)));
    });
  }

  output() {
    return this.stdout + this.stderr;
  }

  async stop() {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill('SIGKILL');
      await this.exited;
    }
    if (this.ownTmp) fs.rmSync(this.tmpdir, { recursive: true, force: true });
  }
}

// Runs the server to its end; { code, stderr, stdout }.
async function runServerToEnd(env) {
  const server = new ServerProcess({ port: 28479, env });
  await server.start().catch(() => {});
  const { code } = await server.exited;
  await server.stop();
  return { code, stdout: server.stdout, stderr: server.stderr };
}

module.exports = { ServerProcess, runServerToEnd, BACKEND_DIR };
