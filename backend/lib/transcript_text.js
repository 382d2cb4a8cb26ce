// The transcript as the plain text a user downloads: one paragraph per turn, opened by its
// speaker's label, paragraphs separated by an empty line.
'use strict';

function speakerLabel(speaker) {
  return `Falante ${speaker}`;
}

function transcriptText(transcript) {
  return transcript.turns.map((turn) => `${speakerLabel(turn.speaker)}: ${turn.text}\n`).join('\n');
}

module.exports = { transcriptText };
