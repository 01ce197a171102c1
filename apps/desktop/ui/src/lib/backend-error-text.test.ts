import { describe, expect, it } from 'vitest';
import { i18n } from '@/i18n/i18n';
import { backendErrorText, isKnownBackendError } from '@/lib/backend-error-text';

// The back end's display texts as its errors write them, and what each reads as in the interface.
const cases: Array<[string, string, string]> = [
  ['Server error: 404 - Not Found', 'The server answered 404', 'Le serveur a répondu 404'],
  ['Server error: 503 - Failed to download segment 0', 'The server answered 503', 'Le serveur a répondu 503'],
  [
    'Authentication required for files.example (HTTP 401)',
    'files.example requires a login',
    'files.example demande une connexion',
  ],
  [
    'Network error: Operation timed out after 30000 ms without a response',
    'The server took too long to answer',
    'Le serveur a mis trop de temps à répondre',
  ],
  ['Timeout', 'The server took too long to answer', 'Le serveur a mis trop de temps à répondre'],
  ["Network error: Couldn't connect to server", 'Could not reach the server', 'Impossible de joindre le serveur'],
  ['IO error: No space left on device', 'The disk is full', 'Le disque est plein'],
  [
    'IO error: Permission denied',
    'Could not read or write the file on the disk',
    "Impossible de lire ou d'écrire le fichier sur le disque",
  ],
  ['Invalid URL', 'This is not a valid web link', "Ce n'est pas un lien web valide"],
  ['Invalid URL: relative URL without a base', 'This is not a valid web link', "Ce n'est pas un lien web valide"],
  [
    'Invalid operation: not an absolute folder: "Downloads/new"',
    '"Downloads/new" is not a complete folder path: choose a folder that starts with /',
    "« Downloads/new » n'est pas un chemin de dossier complet : choisissez un dossier qui commence par /",
  ],
];

describe("the back end's error texts", () => {
  it.each(cases)('%s reads in the chosen language', async (text, english, french) => {
    await i18n.changeLanguage('en');
    expect(backendErrorText(i18n.t, text)).toBe(english);
    await i18n.changeLanguage('fr');
    expect(backendErrorText(i18n.t, text)).toBe(french);
    expect(isKnownBackendError(text)).toBe(true);
    await i18n.changeLanguage('en');
  });

  it('leaves a text it does not know as it is', () => {
    for (const text of ['Download was cancelled', 'Could not check the URL', 'Server error: later']) {
      expect(backendErrorText(i18n.t, text)).toBe(text);
      expect(isKnownBackendError(text)).toBe(false);
    }
  });
});
