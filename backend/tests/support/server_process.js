// Runs the real server (node server.js in backend/, or in a copy of it) as a child process for a
// test, with its own TMPDIR (unless `env` gives TMPDIR as undefined) and a chosen environment,
// under a launcher when one is given; collects both output streams; kills it with SIGKILL, as
// the shell does. Each test file gives its servers fixed ports of its own between 28471 and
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
  // `backendDir`: the folder server.js is run from; `launcher`: a command line that runs the
  // server's command line after it (setpriv, for example).
  constructor({ port, env = {}, tmpdir = null, backendDir = BACKEND_DIR, launcher = [] }) {
    this.port = port;
    this.backendDir = backendDir;
    this.launcher = launcher;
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
    const [program, ...args] = [...this.launcher, process.execPath, 'server.js'];
    this.child = spawn(program, args, { cwd: this.backendDir, env: this.env, stdio: ['ignore', 'pipe', 'pipe'] });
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

// A copy of the server (its script, modules and page) in `folder`/backend, for a test that puts
// files beside it; gives the copy's folder.
function copyBackend(folder) {
  const copy = path.join(folder, 'backend');
  for (const name of ['server.js', 'lib', 'web']) fs.cpSync(path.join(BACKEND_DIR, name), path.join(copy, name), { recursive: true });
  return copy;
}

// Runs the server to its end; { code, stderr, stdout }.
async function runServerToEnd(env) {
  const server = new ServerProcess({ port: 28479, env });
  await server.start().catch(() => {});
  const { code } = await server.exited;
  await server.stop();
  return { code, stdout: server.stdout, stderr: server.stderr };
}

module.exports = { ServerProcess, runServerToEnd, copyBackend, BACKEND_DIR };
