// How fast a rewrite of live_transcript.json reaches a page: the time from the rewrite to the
// Server-Sent Event arriving at a client connected to the real server, against the raw
// file-watch notification time of the same kind of rewrite, both measured in this run.
// Prints the medians and their ratio (goal: at most 2).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ServerProcess } = require('../backend/tests/support/server_process');
const { EventClient } = require('../backend/tests/support/event_client');

const PORT = 28490;
const ROUNDS = 200;
const TURN_TEXT = 'uma frase de tamanho comum numa reuniao de trabalho, '.repeat(4);

function transcript(round) {
  const turns = Array.from({ length: 20 }, (_, i) => ({ final: i < 19, speaker: 'AB'[i % 2], text: `${TURN_TEXT}${round}` }));
  return JSON.stringify({ recording: true, turns, updated: Date.now() / 1000 });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Milliseconds from the rewrite of `file` to the watch callback on its folder.
function watchNotification(watcherTarget, file, content) {
  return new Promise((resolve) => {
    let started;
    const watcher = fs.watch(watcherTarget, () => { watcher.close(); resolve(performance.now() - started); });
    started = performance.now();
    fs.writeFileSync(file, content);
  });
}

async function main() {
  const server = await new ServerProcess({ port: PORT }).start();
  const reference = fs.mkdtempSync(path.join(os.tmpdir(), 'feed-bench-watch-'));
  const client = await new EventClient(PORT).connect();
  const feed = path.join(server.dataDir, 'live_transcript.json');
  const toEvent = [];
  const toWatch = [];
  try {
    for (let round = 0; round < ROUNDS; round += 1) {
      const content = transcript(round);
      toWatch.push(await watchNotification(reference, path.join(reference, 'live_transcript.json'), content));
      const started = performance.now();
      fs.writeFileSync(feed, content);
      await client.event(round);
      toEvent.push(performance.now() - started);
    }
  } finally {
    client.close();
    await server.stop();
    fs.rmSync(reference, { recursive: true, force: true });
  }
  const event = median(toEvent);
  const watch = median(toWatch);
  console.log(`transcript_feed: rewrite to event ${event.toFixed(3)} ms, raw file-watch notification ${watch.toFixed(3)} ms ` +
    `(medians of ${ROUNDS}); ratio ${(event / watch).toFixed(2)} (goal: at most 2)`);
}

main().catch((error) => { console.error(error); process.exit(1); });
