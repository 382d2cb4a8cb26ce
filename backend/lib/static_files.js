// The page and its assets, read from the web folder once at start-up and served from memory:
// only the files that are there, under fixed names, so no request can reach another file.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { sendBody } = require('./http_reply');

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};
const PAGE_POLICY = "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// Maps each URL path under `prefix` to its file's content; the page itself sits at `prefix`.
function loadStaticFiles(webFolder, prefix) {
  const files = new Map();
  for (const name of fs.readdirSync(webFolder)) {
    const type = CONTENT_TYPES[path.extname(name)];
    if (!type) continue;
    const file = { type, content: fs.readFileSync(path.join(webFolder, name)) };
    files.set(`${prefix}/${name}`, file);
    if (name === 'index.html') files.set(prefix, file);
  }
  return files;
}

// Serves `pathname` when it names one of the files; false otherwise.
function serveStatic(files, pathname, response) {
  const file = files.get(pathname);
  if (!file) return false;
  sendBody(response, 200, file.type, file.content, { 'content-security-policy': PAGE_POLICY });
  return true;
}

module.exports = { loadStaticFiles, serveStatic };
