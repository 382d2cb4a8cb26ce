// The server's log lines: one line per event, "[servidor] " first, informational lines on
// standard output and failures on standard error. Much of what a line carries comes from
// outside (the recorder's and the token service's replies, error messages, request paths),
// so control characters are escaped: no text can end a line early or forge another.
'use strict';

const LOG_TAG = '[servidor] ';
const NAMED_ESCAPES = { '\n': '\\n', '\r': '\\r', '\t': '\\t' };

// `text` with every control character (C0, DEL, C1, line and paragraph separators) escaped.
function escapeControls(text) {
  return String(text).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g,
    (character) => NAMED_ESCAPES[character] || `\\u${character.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

const line = (text) => `${LOG_TAG}${escapeControls(text)}\n`;

module.exports = {
  logInfo: (text) => process.stdout.write(line(text)),
  logFailure: (text) => process.stderr.write(line(text)),
};
