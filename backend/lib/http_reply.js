// Small helpers for the server's replies. No reply may be cached, and none may be framed by
// another site.
'use strict';

const COMMON_HEADERS = {
  'cache-control': 'no-store',
  'x-content-type-options': 'nosniff',
  'referrer-policy': 'no-referrer',
  'x-frame-options': 'DENY',
};

function sendBody(response, status, contentType, body, headers = {}) {
  const bytes = Buffer.from(body);
  response.writeHead(status, { ...COMMON_HEADERS, 'content-type': contentType, 'content-length': bytes.length, ...headers });
  response.end(bytes);
}

function sendJson(response, status, value, headers = {}) {
  sendBody(response, status, 'application/json; charset=utf-8', JSON.stringify(value), headers);
}

function sendText(response, status, text, headers = {}) {
  sendBody(response, status, 'text/plain; charset=utf-8', text, headers);
}

// A download header that names the file the browser saves.
function attachment(fileName) {
  return { 'content-disposition': `attachment; filename="${fileName}"` };
}

module.exports = { COMMON_HEADERS, sendBody, sendJson, sendText, attachment };
