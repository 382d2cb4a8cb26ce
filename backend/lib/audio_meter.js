// Follows how much audio the current recording has put into the data folder's WAV file: its
// length in whole seconds, and how long the file has not grown (a recording that gets no audio,
// because nothing plays on the output devices, shows as a file that stays as it is). A file that
// has stopped growing while the data folder's disk has next to no room left means a full disk:
// nothing more is being saved there. A reading { seconds, quietMs, diskFull } goes to the
// listeners whenever the whole seconds change, the file appears or goes, or the disk fills or
// gets room again; seconds is null while the current recording has no file of its own yet, and
// diskFull is the data folder's path while its disk is full, else null.
'use strict';

const fs = require('node:fs');
const { Listeners } = require('./listeners');
const { BYTES_PER_SECOND, dataBytes, audioFileStatus } = require('./audio_file');

const POLL_MS = 500;
// The recorder appends a piece every 80 ms; a file that has taken none for this long is stuck.
const FULL_QUIET_MS = 1000;
// Less room than two seconds of audio counts as none.
const LOW_SPACE_BYTES = 2 * BYTES_PER_SECOND;

const identity = (info) => (info ? `${info.ino}:${info.size}:${info.mtimeMs}` : null);

// The bytes an unprivileged writer may still put on the folder's file system; null when unknown.
function freeBytes(folder) {
  try {
    const space = fs.statfsSync(folder);
    return space.bavail * space.bsize;
  } catch {
    return null;
  }
}

class AudioMeter {
  // `folderReady()` says whether the data folder may be used.
  constructor(folder, folderReady) {
    this.folder = folder;
    this.folderReady = folderReady;
    this.listeners = new Listeners();
    this.size = null; // the file's length when last looked at; null without a file
    this.grewAt = Date.now();
    this.earlier = undefined; // identity of the file a start found, not this recording's
    this.full = false;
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
    return {
      seconds: this.size === null ? null : Math.floor(dataBytes(this.size) / BYTES_PER_SECOND),
      quietMs: Date.now() - this.grewAt,
      diskFull: this.full ? this.folder : null,
    };
  }

  status() {
    return this.folderReady() ? audioFileStatus(this.folder) : null;
  }

  look() {
    const before = this.latest().seconds;
    this.lookAtFile();
    const wasFull = this.full;
    this.full = Date.now() - this.grewAt >= FULL_QUIET_MS && (freeBytes(this.folder) ?? Infinity) < LOW_SPACE_BYTES;
    if (this.latest().seconds !== before || this.full !== wasFull) this.listeners.tell(this.latest());
  }

  lookAtFile() {
    const info = this.status();
    if (this.earlier !== undefined) {
      if (identity(info) === this.earlier) return;
      this.earlier = undefined;
    }
    const size = info ? info.size : null;
    if (size === this.size) return;
    if (size !== null && (this.size === null || size > this.size)) this.grewAt = Date.now();
    this.size = size;
  }
}

module.exports = { AudioMeter };
