import { describe, expect, it } from 'vitest';
import { chordLabel, matchesChord, windowChords, type ChordKeys } from '@/lib/key-chords';

const press = (key: string, held: Partial<Omit<ChordKeys, 'key'>> = {}): ChordKeys => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...held,
});

describe('shortcut matching', () => {
  it.each<[string, ChordKeys, keyof typeof windowChords, boolean]>([
    ['Ctrl+N', press('n', { ctrlKey: true }), 'newDownload', true],
    ['Cmd+N', press('n', { metaKey: true }), 'newDownload', true],
    ['Ctrl+Shift+N is not Ctrl+N', press('N', { ctrlKey: true, shiftKey: true }), 'newDownload', false],
    ['N alone is not Ctrl+N', press('n'), 'newDownload', false],
    ['Ctrl+Shift+I with the key capitalised', press('I', { ctrlKey: true, shiftKey: true }), 'batchImport', true],
    ['Ctrl+I is not Ctrl+Shift+I', press('i', { ctrlKey: true }), 'batchImport', false],
    ['Ctrl+,', press(',', { ctrlKey: true }), 'settings', true],
    ['Ctrl+A', press('a', { ctrlKey: true }), 'selectAll', true],
    ['Ctrl+Shift+A does nothing', press('A', { ctrlKey: true, shiftKey: true }), 'selectAll', false],
    ['Escape', press('Escape'), 'clearSelection', true],
    ['Ctrl+Escape is not Escape', press('Escape', { ctrlKey: true }), 'clearSelection', false],
    ['Delete', press('Delete'), 'deleteSelected', true],
    ['Shift+Delete does nothing', press('Delete', { shiftKey: true }), 'deleteSelected', false],
    ['Ctrl+Delete does nothing', press('Delete', { ctrlKey: true }), 'deleteSelected', false],
    ['Backspace', press('Backspace'), 'deleteSelectedBack', true],
    ['Ctrl+Alt+D', press('d', { ctrlKey: true, altKey: true }), 'toggleDevtools', true],
    ['Ctrl+D is not Ctrl+Alt+D', press('d', { ctrlKey: true }), 'toggleDevtools', false],
  ])('%s', (_name, event, chord, matches) => {
    expect(matchesChord(event, windowChords[chord])).toBe(matches);
  });

  it('writes the chords the background menu shows', () => {
    expect(
      [windowChords.newDownload, windowChords.batchImport, windowChords.pasteLinks, windowChords.settings].map(
        chordLabel,
      ),
    ).toEqual(['Ctrl+N', 'Ctrl+Shift+I', 'Ctrl+V', 'Ctrl+,']);
  });
});
