// Follows live_transcript.json in the data folder and tells its listeners each new complete
// content. The recorder replaces the file whole, by rename; a read that still finds it empty,
// cut short or not a transcript is dropped and the last complete content stays. Changes
// are seen through a watch of the folder, with a short poll as the fallback for a missed
// event or a folder that was replaced.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { readDataFile } = require('./data_folder');

const TRANSCRIPT_NAME = 'live_transcript.json';
const POLL_MS = 500;

function isTurn(turn) {
  return turn !== null && typeof turn === 'object' && typeof turn.final === 'boolean' &&
    typeof turn.speaker === 'string' && typeof turn.text === 'string';
}

// The transcript in `text`, or null when it is not a complete transcript file.
function parseTranscript(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object' || typeof value.recording !== 'boolean' ||
      !Array.isArray(value.turns) || !value.turns.every(isTurn)) return null;
  const transcript = { recording: value.recording, turns: value.turns.map(({ final, speaker, text }) => ({ final, speaker, text })) };
  // The failure the current recording has met, in the recorder's words, when there is one.
  if (typeof value.error === 'string') transcript.error = value.error;
  return transcript;
}

class TranscriptFeed {
  // `folderReady()` says whether the data folder may be used (it checks the folder each time).
  constructor(folder, folderReady) {
    this.folder = folder;
    this.folderReady = folderReady;
    this.listeners = new Set();
    this.current = null; // { transcript, json } of the last complete content
    this.watcher = null;
    this.watchedIno = null;
    this.lastStat = null;
    this.timer = null;
  }

  start() {
    this.tick();
    this.timer = setInterval(() => this.tick(), POLL_MS);
    this.timer.unref();
  }

  stop() {
    clearInterval(this.timer);
    this.closeWatcher();
  }

  // `listener` gets each new complete content, as latest() gives it.
  subscribe(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // Reads the file now; the newest complete content as { transcript, json } (the transcript
  // and its text for the page), null when none was ever read.
  latest() {
    if (this.folderReady()) this.read();
    return this.current;
  }

  tick() {
    const ino = this.folderIno();
    if (ino === null) return this.closeWatcher();
    if (this.watcher === null || ino !== this.watchedIno) this.watch(ino);
    let info;
    try {
      info = fs.statSync(path.join(this.folder, TRANSCRIPT_NAME));
    } catch {
      return;
    }
    const last = this.lastStat;
    if (!last || last.ino !== info.ino || last.size !== info.size || last.mtimeMs !== info.mtimeMs) this.read();
  }

  folderIno() {
    if (!this.folderReady()) return null;
    try {
      return fs.lstatSync(this.folder).ino;
    } catch {
      return null;
    }
  }

  watch(ino) {
    this.closeWatcher();
    try {
      this.watcher = fs.watch(this.folder, { persistent: false }, (event, name) => {
        if (name === null || name === TRANSCRIPT_NAME) this.read();
      });
      this.watcher.on('error', () => this.closeWatcher());
      this.watchedIno = ino;
    } catch {
      this.watcher = null;
    }
  }

  closeWatcher() {
    if (this.watcher) this.watcher.close();
    this.watcher = null;
    this.watchedIno = null;
  }

  // The status is taken before the content, so a write that ends after the read changes
  // what the next poll sees.
  read() {
    const file = readDataFile(this.folder, TRANSCRIPT_NAME);
    if (file === null) return;
    const { content, info } = file;
    this.lastStat = { ino: info.ino, size: info.size, mtimeMs: info.mtimeMs };
    const transcript = parseTranscript(content.toString('utf8'));
    if (transcript === null) return;
    const json = JSON.stringify(transcript);
    if (this.current && this.current.json === json) return;
    this.current = { transcript, json };
    for (const listener of this.listeners) listener(this.current);
  }
}

module.exports = { TranscriptFeed };
