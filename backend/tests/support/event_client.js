// A Server-Sent Events client over Node's http: connects to /api/events and hands out the
// data of each event of one kind ("transcript" unless told) in arrival order.
'use strict';

const http = require('node:http');

class EventClient {
  constructor(port, kind = 'transcript') {
    this.port = port;
    this.kind = kind;
    this.events = [];
    this.waiters = [];
    this.buffer = '';
  }

  connect() {
    return new Promise((resolve, reject) => {
      this.request = http.get({ host: '127.0.0.1', port: this.port, path: '/api/events', agent: false }, (response) => {
        response.setEncoding('utf8');
        response.on('data', (text) => this.take(text));
        resolve(this);
      });
      this.request.on('error', reject);
    });
  }

  take(text) {
    this.buffer += text;
    let end;
    while ((end = this.buffer.indexOf('\n\n')) >= 0) {
      const block = this.buffer.slice(0, end);
      this.buffer = this.buffer.slice(end + 2);
      const lines = block.split('\n');
      if (!lines.includes(`event: ${this.kind}`)) continue;
      const data = lines.filter((line) => line.startsWith('data: ')).map((line) => line.slice(6)).join('\n');
      this.events.push(JSON.parse(data));
      this.waiters.splice(0).forEach((wake) => wake());
    }
  }

  // The event at `index` (0 for the first), once it has arrived; rejects after `timeoutMs`.
  async event(index, timeoutMs = 5000) {
    const deadline = Date.now() + timeoutMs;
    while (this.events.length <= index) {
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`event ${index} did not arrive; got ${JSON.stringify(this.events)}`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => { clearTimeout(timer); resolve(); });
      });
    }
    return this.events[index];
  }

  // The first event from `from` on for which `check` holds, once it has arrived; its index
  // and data. Rejects after `timeoutMs`.
  async find(check, from = 0, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (let index = from; ; index += 1) {
      const event = await this.event(index, Math.max(deadline - Date.now(), 0));
      if (check(event)) return { index, event };
    }
  }

  close() {
    this.request.destroy();
  }
}

module.exports = { EventClient };
