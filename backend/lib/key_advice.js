// What the page tells a user about the speech service's key, and what to do about it: where the
// key goes when none was found; that the key file is there but this user cannot read it (with
// its owner and mode, and the commands that mend it); what to check when the service refused
// the key. The texts name the key file's path but never the key.
'use strict';

const fs = require('node:fs');
const os = require('node:os');

const USER_LIST = '/etc/passwd';

// The name of the user `uid` in the system's user list; "uid N" when it has none.
function userName(uid) {
  try {
    for (const entry of fs.readFileSync(USER_LIST, 'utf8').split('\n')) {
      const [name, , id] = entry.split(':');
      if (id === String(uid)) return name;
    }
  } catch {
    // no readable user list: the number has to do
  }
  return `uid ${uid}`;
}

function currentUser() {
  try {
    return os.userInfo().username;
  } catch {
    return userName(process.geteuid());
  }
}

// `path` as one word of a shell command.
function shellWord(path) {
  return /^[\w@%+=:,./-]+$/.test(path) ? path : `'${path.replace(/'/g, "'\\''")}'`;
}

// " (dono: N, modo 640)" for the file at `path`, or nothing when it cannot be looked at.
function ownerAndMode(path) {
  try {
    const info = fs.statSync(path);
    return ` (dono: ${userName(info.uid)}, modo ${(info.mode & 0o777).toString(8)})`;
  } catch {
    return '';
  }
}

// Whether the file at `path` exists but this user may not read it.
function unreadable(path) {
  try {
    fs.closeSync(fs.openSync(path, 'r'));
    return false;
  } catch (error) {
    return error.code === 'EACCES' || error.code === 'EPERM';
  }
}

// Where the key goes, for a start refused for want of one; when the key file exists but could
// not be read, that, and how to mend it.
function missingKeyHint(keyFile) {
  if (unreadable(keyFile)) {
    const user = currentUser();
    return `O arquivo ${keyFile} existe, mas o usuário ${user}, que executa o Orvane, não tem permissão para lê-lo` +
      `${ownerAndMode(keyFile)}; por isso a chave ASSEMBLYAI_API_KEY não foi lida. Para corrigir: ` +
      `sudo chown ${shellWord(user)} ${shellWord(keyFile)} && sudo chmod 600 ${shellWord(keyFile)}; depois reinicie o Orvane.`;
  }
  return `Para informar a chave do serviço de transcrição, escreva a linha ASSEMBLYAI_API_KEY=sua-chave no arquivo ${keyFile} ` +
    '(ao lado do servidor) e reinicie o Orvane, ou defina ASSEMBLYAI_API_KEY no ambiente antes de iniciar o Orvane.';
}

// What to check when the service refused `apiKey`, read from `keyFile` or the environment.
function refusedKeyHint(keyFile, apiKey) {
  const quoted = /^["'`]|["'`]$/.test(apiKey) ? 'A chave lida está entre aspas, e as aspas passam a fazer parte dela. ' : '';
  return `${quoted}Confira a linha ASSEMBLYAI_API_KEY no arquivo ${keyFile} (ou ASSEMBLYAI_API_KEY no ambiente em que o ` +
    'Orvane é iniciado): a chave vai escrita sem aspas, exatamente como o serviço a forneceu, por exemplo ' +
    'ASSEMBLYAI_API_KEY=sua-chave; depois reinicie o Orvane.';
}

module.exports = { missingKeyHint, refusedKeyHint };
