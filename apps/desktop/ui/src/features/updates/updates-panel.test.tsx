import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import '@/i18n/i18n';
import { useUpdateStore, type UpdateState } from '@/stores/update-store';
import { UpdatesPanel } from '@/features/updates/updates-panel';

type Shown = Pick<UpdateState, 'status' | 'version' | 'failure'>;

const states: Array<[Shown, { line: string; mark: 'ready' | 'working' | null; button: string; disabled: boolean }]> = [
  [
    { status: 'idle', version: null, failure: null },
    { line: 'Version 1.0.0', mark: null, button: 'Check for updates', disabled: false },
  ],
  [
    { status: 'checking', version: null, failure: null },
    { line: 'Checking for updates…', mark: 'working', button: 'Check for updates', disabled: true },
  ],
  [
    { status: 'current', version: null, failure: null },
    { line: 'Version 1.0.0 is the latest', mark: null, button: 'Check for updates', disabled: false },
  ],
  [
    { status: 'downloading', version: '2.0.0', failure: null },
    { line: 'Downloading version 2.0.0…', mark: 'working', button: 'Check for updates', disabled: true },
  ],
  [
    { status: 'ready', version: '2.0.0', failure: null },
    { line: 'Version 2.0.0 is ready', mark: 'ready', button: 'Restart to update', disabled: false },
  ],
  [
    { status: 'installing', version: '2.0.0', failure: null },
    { line: 'Installing the update…', mark: 'working', button: 'Check for updates', disabled: true },
  ],
  [
    { status: 'error', version: null, failure: 'check' },
    { line: 'Could not check for updates. Try again later.', mark: null, button: 'Check for updates', disabled: false },
  ],
  [
    { status: 'error', version: null, failure: 'install' },
    { line: 'The update could not be installed.', mark: null, button: 'Check for updates', disabled: false },
  ],
];

beforeEach(() => {
  useUpdateStore.setState({ status: 'idle', version: null, failure: null });
});

describe('the updates panel', () => {
  it.each(states)('in %o reads as its state and offers the fitting button', (state, expected) => {
    act(() => useUpdateStore.setState(state));
    render(<UpdatesPanel current="1.0.0" />);
    expect(screen.getByTestId('update-status').textContent).toBe(expected.line);
    expect(
      screen.getByTestId('update-status').querySelector('[data-update-mark]')?.getAttribute('data-update-mark') ?? null,
    ).toBe(expected.mark);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: expected.button }).disabled).toBe(expected.disabled);
    expect(screen.queryByText('Restart the app to finish updating.') !== null).toBe(state.status === 'ready');
  });
});
