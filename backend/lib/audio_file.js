// The recording's WAV file in the data folder, as the recorder writes it: a 44-byte header,
// then 16 kHz mono 16-bit PCM. Its header may lag behind the data (it holds the real sizes
// only once a recording has stopped, and a kill leaves it as it was), so what counts is the
// file's length. These helpers only read the file.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { openDataFile } = require('./data_folder');

const AUDIO_FILE_NAME = 'reuniao_audio.wav';
const WAV_HEADER_BYTES = 44;
const BYTES_PER_SECOND = 32000;
const BYTES_PER_SAMPLE = 2;
// The RIFF size field counts the 36 header bytes after it as well as the data.
const MAX_DATA_BYTES = 0xffffffff - 36;

// Bytes of whole samples behind the header of a file of `size` bytes (0 for a shorter file).
function dataBytes(size) {
  const data = Math.min(Math.max(size - WAV_HEADER_BYTES, 0), MAX_DATA_BYTES);
  return data - (data % BYTES_PER_SAMPLE);
}

// The file's status without following a link; null when there is no such regular file.
function audioFileStatus(folder) {
  try {
    const info = fs.lstatSync(path.join(folder, AUDIO_FILE_NAME));
    return info.isFile() ? info : null;
  } catch {
    return null;
  }
}

// Opens the file for reading: { fd, header (its first 44 bytes), data (bytes of whole samples
// after them) }, or null when it is missing, a link, not a regular file, or too short or not a
// RIFF/WAVE file.
function openAudioFile(folder) {
  let fd;
  try {
    let info;
    ({ fd, info } = openDataFile(folder, AUDIO_FILE_NAME));
    const header = Buffer.alloc(WAV_HEADER_BYTES);
    const got = fs.readSync(fd, header, 0, WAV_HEADER_BYTES, 0);
    if (got === WAV_HEADER_BYTES && header.toString('latin1', 0, 4) === 'RIFF' && header.toString('latin1', 8, 12) === 'WAVE' &&
        header.toString('latin1', 36, 40) === 'data') {
      const opened = { fd, header, data: dataBytes(info.size) };
      fd = undefined;
      return opened;
    }
    return null;
  } catch {
    return null;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// A copy of `header` whose RIFF and data sizes declare `data` bytes of samples.
function headerWithSizes(header, data) {
  const copy = Buffer.from(header);
  copy.writeUInt32LE(data + 36, 4);
  copy.writeUInt32LE(data, 40);
  return copy;
}

module.exports = {
  AUDIO_FILE_NAME, WAV_HEADER_BYTES, BYTES_PER_SECOND, dataBytes, audioFileStatus, openAudioFile, headerWithSizes,
};
