// Starts `dsc lsp` for the workspace and connects it to the editor; a
// change of the program setting restarts it.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function start() {
  const program = vscode.workspace.getConfiguration('duskScript').get('server.path') || 'dsc';
  const server = { command: program, args: ['lsp'] };
  client = new LanguageClient(
    'duskScript',
    'Dusk Script',
    { run: server, debug: server },
    {
      documentSelector: [{ scheme: 'file', language: 'dusk-script' }],
      synchronize: { fileEvents: vscode.workspace.createFileSystemWatcher('**/*.{ds,ds.md}') },
    },
  );
  return client.start();
}

function activate(context) {
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (!event.affectsConfiguration('duskScript.server.path')) return;
      if (client) await client.stop();
      await start();
    }),
  );
  return start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
