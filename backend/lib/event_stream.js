// One client's stream of Server-Sent Events. What a client has not read yet waits in the
// server's memory; a client that stops reading (or never reads) would make that grow with
// every event, so a client that still has more than MAX_BACKLOG_BYTES unsent when the next
// text is due is dropped. A page that is still there reconnects and gets the current state.
'use strict';

const MAX_BACKLOG_BYTES = 1024 * 1024;

// Sends the status line and `headers` on `response`; returns the function that sends a text.
function openEventStream(response, headers) {
  response.writeHead(200, headers);
  return (text) => {
    if (response.destroyed) return;
    if (response.writableLength > MAX_BACKLOG_BYTES) response.destroy();
    else response.write(text);
  };
}

module.exports = { openEventStream };
