// Reads the body of a reply to an outgoing request, whole but at most `maxBytes`. A longer body,
// or one not complete within `timeoutMs` (when given), ends the request with an error. Resolves
// to { body } (a Buffer) or { error }.
'use strict';

function readCappedBody(request, response, { maxBytes, timeoutMs }) {
  return new Promise((resolve) => {
    const chunks = [];
    let size = 0;
    const timer = timeoutMs ? setTimeout(() => request.destroy(new Error('resposta incompleta')), timeoutMs) : null;
    const settle = (result) => { clearTimeout(timer); resolve(result); };
    response.on('data', (chunk) => {
      size += chunk.length;
      if (size > maxBytes) request.destroy(new Error('resposta grande demais'));
      else chunks.push(chunk);
    });
    response.on('error', (error) => settle({ error }));
    response.on('end', () => settle({ body: Buffer.concat(chunks) }));
  });
}

module.exports = { readCappedBody };
