// Child processes of a test (the recorder, the speech stand-in, PulseAudio players): output
// collected, a wait for a line, and an end by process id.
'use strict';

const { spawn } = require('node:child_process');

class Child {
  constructor(program, args, options = {}) {
    this.output = '';
    this.process = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
    this.exited = new Promise((resolve) => this.process.on('exit', (code, signal) => resolve({ code, signal })));
    this.waiters = [];
    for (const stream of [this.process.stdout, this.process.stderr]) {
      stream.setEncoding('utf8');
      stream.on('data', (text) => { this.output += text; this.waiters.forEach((wake) => wake()); });
    }
  }

  // The first line that matches `pattern`, once it was printed; rejects on exit or time-out.
  waitForLine(pattern, timeoutMs = 20000) {
    return new Promise((resolve, reject) => {
      const look = () => {
        const line = this.output.split('\n').find((candidate) => pattern.test(candidate));
        if (line === undefined) return false;
        cleanup();
        resolve(line);
        return true;
      };
      const fail = (why) => { cleanup(); reject(new Error(`${why}; output: ${this.output}`)); };
      const timer = setTimeout(() => fail(`no line matching ${pattern}`), timeoutMs);
      const cleanup = () => { clearTimeout(timer); this.waiters = this.waiters.filter((wake) => wake !== look); };
      this.exited.then(({ code }) => look() || fail(`exited with ${code}`));
      if (!look()) this.waiters.push(look);
    });
  }

  async stop(signal = 'SIGTERM') {
    if (this.process.exitCode === null && this.process.signalCode === null) this.process.kill(signal);
    return this.exited;
  }
}

module.exports = { Child };
