// Why a connection to a service failed, in words a user can act on: the failure's code (the
// system's or the TLS layer's) becomes a short Portuguese phrase; an unknown code is named as
// it is.
'use strict';

const PHRASES = {
  ECONNREFUSED: 'a conexão foi recusada (nenhum serviço atende nesse endereço)',
  ENOTFOUND: 'o nome do servidor não foi encontrado',
  EAI_AGAIN: 'não foi possível consultar o nome do servidor (sem DNS ou sem internet?)',
  ETIMEDOUT: 'o servidor não respondeu a tempo',
  ENETUNREACH: 'a rede não está acessível (sem conexão com a internet?)',
  EHOSTUNREACH: 'o servidor não está acessível pela rede',
  ECONNRESET: 'a conexão foi interrompida',
  EPIPE: 'a conexão foi interrompida',
};
const UNTRUSTED_CERTIFICATE = 'o certificado do servidor não pôde ser verificado';
const TLS_CODES = /^(ERR_TLS_|ERR_SSL_|CERT_|UNABLE_TO_|DEPTH_ZERO_|SELF_SIGNED_|HOSTNAME_MISMATCH)/;

// The code of `error`; for a connection tried at several addresses, that of the first attempt.
function failureCode(error) {
  if (error.code) return error.code;
  return Array.isArray(error.errors) && error.errors[0] ? error.errors[0].code : undefined;
}

function networkReason(error) {
  const code = failureCode(error);
  if (code && PHRASES[code]) return PHRASES[code];
  if (code && TLS_CODES.test(code)) return UNTRUSTED_CERTIFICATE;
  return `falha de rede (${code || error.message})`;
}

module.exports = { networkReason };
