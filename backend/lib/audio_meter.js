// Follows how much audio the current recording has put into the data folder's WAV file: its
// length in whole seconds, and how long the file has not grown (a recording that gets no audio,
// because nothing plays on the output devices, shows as a file that stays as it is). A reading
// { seconds, quietMs } goes to the listeners whenever the whole seconds change or the file
// appears or goes; seconds is null while the current recording has no file of its own yet.
'use strict';

const { Listeners } = require('./listeners');
const { BYTES_PER_SECOND, dataBytes, audioFileStatus } = require('./audio_file');

const POLL_MS = 500;

const identity = (info) => (info ? `${info.ino}:${info.size}:${info.mtimeMs}` : null);

class AudioMeter {
  // `folderReady()` says whether the data folder may be used.
  constructor(folder, folderReady) {
    this.folder = folder;
    this.folderReady = folderReady;
    this.listeners = new Listeners();
    this.size = null; // the file's length when last looked at; null without a file
    this.grewAt = Date.now();
    this.earlier = undefined; // identity of the file a start found, not this recording's
    this.timer = null;
  }

  start() {
    this.look();
    this.timer = setInterval(() => this.look(), POLL_MS);
    this.timer.unref();
  }

  stop() {
    clearInterval(this.timer);
  }

  subscribe(listener) {
    return this.listeners.subscribe(listener);
  }

  // A recording has just started: the file found now is an earlier one, and the quiet time
  // counts from now.
  restart() {
    this.earlier = identity(this.status());
    this.size = null;
    this.grewAt = Date.now();
    this.listeners.tell(this.latest());
  }

  latest() {
    return { seconds: this.size === null ? null : Math.floor(dataBytes(this.size) / BYTES_PER_SECOND), quietMs: Date.now() - this.grewAt };
  }

  status() {
    return this.folderReady() ? audioFileStatus(this.folder) : null;
  }

  look() {
    const info = this.status();
    if (this.earlier !== undefined) {
      if (identity(info) === this.earlier) return;
      this.earlier = undefined;
    }
    const size = info ? info.size : null;
    if (size === this.size) return;
    const before = this.latest().seconds;
    if (size !== null && (this.size === null || size > this.size)) this.grewAt = Date.now();
    this.size = size;
    if (this.latest().seconds !== before) this.listeners.tell(this.latest());
  }
}

module.exports = { AudioMeter };
