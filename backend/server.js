// The back-end server: serves the web interface under /app on HOSTNAME:PORT (loopback only)
// and drives the recorder for it. It keeps no state that a kill could leave half-written:
// the only file it writes, the token file, is replaced atomically.
'use strict';

const http = require('node:http');
const path = require('node:path');
const { readSettings } = require('./lib/settings');
const { dataFolderPath, ensureDataFolder } = require('./lib/data_folder');
const { makeRequestGuard } = require('./lib/request_guard');
const { loadStaticFiles } = require('./lib/static_files');
const { RecordingControl } = require('./lib/recording_control');
const { TranscriptFeed } = require('./lib/transcript_feed');
const { AudioMeter } = require('./lib/audio_meter');
const { makeRoutes } = require('./lib/routes');
const { sendText } = require('./lib/http_reply');
const { logInfo, logFailure } = require('./lib/log');

// The file beside the server whose pairs the shell puts into the server's environment.
const KEY_FILE_NAME = '.env.local';

function fail(line) {
  logFailure(line);
  process.exit(1);
}

function main() {
  const settings = readSettings(process.env);
  if (settings.error) fail(settings.error);

  const folder = dataFolderPath();
  const folderCheck = () => ensureDataFolder(folder);
  const refusal = folderCheck();
  if (refusal) logFailure(refusal);

  const folderReady = () => folderCheck() === null;
  const feed = new TranscriptFeed(folder, folderReady);
  const meter = new AudioMeter(folder, folderReady);
  const guard = makeRequestGuard(settings);
  const routes = makeRoutes({
    guard,
    files: loadStaticFiles(path.join(__dirname, 'web'), '/app'),
    control: new RecordingControl(settings, folder, folderCheck, path.join(__dirname, KEY_FILE_NAME)),
    feed,
    meter,
    folder,
  });
  const server = http.createServer((request, response) => {
    routes(request, response).catch((error) => {
      logFailure(`erro ao responder ${request.method} ${request.url.split('?')[0]}: ${error.message}`);
      if (!response.headersSent) sendText(response, 500, 'Erro interno\n');
      else response.destroy();
    });
  });
  server.on('connection', (socket) => guard.admit(socket));
  server.on('error', (error) => fail(`falha ao abrir porta ${settings.port}: ${error.message}`));
  server.listen(settings.port, settings.hostname, () => {
    feed.start();
    meter.start();
    logInfo(`http em ${settings.hostname}:${settings.port}`);
  });
}

main();
