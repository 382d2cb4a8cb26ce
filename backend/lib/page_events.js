// The page's event stream (GET /api/events): the live transcript ("transcript"), how much audio
// the recording holds ("audio") and each download that began or was refused ("download"), the
// current transcript and audio reading first, and a comment line every 15 s to keep it open.
'use strict';

const { COMMON_HEADERS } = require('./http_reply');
const { openEventStream } = require('./event_stream');

const HEARTBEAT_MS = 15000;

function sendEvents({ feed, meter, downloads }, response) {
  const write = openEventStream(response, { ...COMMON_HEADERS, 'content-type': 'text/event-stream; charset=utf-8', connection: 'keep-alive' });
  write('retry: 1000\n\n');
  const send = (kind, json) => write(`event: ${kind}\ndata: ${json}\n\n`);
  const current = feed.latest();
  if (current) send('transcript', current.json);
  send('audio', JSON.stringify(meter.latest()));
  const unsubscribes = [
    feed.subscribe(({ json }) => send('transcript', json)),
    meter.subscribe((reading) => send('audio', JSON.stringify(reading))),
    downloads.subscribe((notice) => send('download', JSON.stringify(notice))),
  ];
  const heartbeat = setInterval(() => write(': \n\n'), HEARTBEAT_MS);
  response.on('close', () => { clearInterval(heartbeat); unsubscribes.forEach((unsubscribe) => unsubscribe()); });
}

module.exports = { sendEvents };
