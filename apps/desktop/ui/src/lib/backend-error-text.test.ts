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
    'IO error: Not enough space: 67108864 bytes needed, 1572864 bytes free',
    'Not enough space on the disk: 64 MB needed, 1.5 MB free',
    "Pas assez d'espace sur le disque : 64 Mo nécessaires, 1,5 Mo libres",
  ],
  [
    'Invalid operation: The HLS variant is itself a master playlist',
    "The stream's playlist leads only to other playlists",
    "La liste de lecture du flux ne mène qu'à d'autres listes de lecture",
  ],
  [
    "Invalid operation: The stream's segments are not media",
    "The stream's segments are not video or audio",
    "Les segments du flux ne sont ni de la vidéo ni de l'audio",
  ],
  [
    'IO error: Permission denied',
    'Could not read or write the file on the disk',
    "Impossible de lire ou d'écrire le fichier sur le disque",
  ],
  ['Invalid URL', 'This is not a valid web link', "Ce n'est pas un lien web valide"],
  ['Invalid URL: relative URL without a base', 'This is not a valid web link', "Ce n'est pas un lien web valide"],
  // The opener's reasons, for open_file, open_folder and show_in_folder.
  ['The file does not exist', 'The file does not exist', "Le fichier n'existe pas"],
  [
    'No application is set to open this type of file',
    'No application is set to open this type of file',
    "Aucune application n'est définie pour ouvrir ce type de fichier",
  ],
  [
    'No application could open the file',
    'No application could open the file',
    "Aucune application n'a pu ouvrir le fichier",
  ],
  [
    'The opener did not understand its arguments',
    "The system's file opener did not understand the request",
    "Le programme d'ouverture des fichiers du système n'a pas compris la demande",
  ],
  [
    'The opener failed with exit code 127',
    "The system's file opener failed (code 127)",
    "Le programme d'ouverture des fichiers du système a échoué (code 127)",
  ],
  [
    'The opener was ended by a signal',
    "The system's file opener was stopped",
    "Le programme d'ouverture des fichiers du système a été interrompu",
  ],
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
