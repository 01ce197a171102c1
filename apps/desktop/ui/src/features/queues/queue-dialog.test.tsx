import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import { QueueDialog } from '@/features/queues/queue-dialog';
import { queueColors } from '@/features/queues/queue-fields';
import { QueueManagerDialog } from '@/features/queues/queue-manager-dialog';
import type { Queue } from '@/lib/contract/records';
import { defaultQueue, defaultQueueId } from '@/lib/default-queue';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';
import { installFakeHost, type FakeHostControl } from '@/testing/fake-host';
import { user } from '@/testing/user';

const nightlyId = '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30';
const weeklyId = '4d8b6f10-2a3c-4e5d-9f60-7a8b9c0d1e2f';
const laterId = '5e9c7a21-3b4d-4f6e-8a71-8b9c0d1e2f30';
const nightly: Queue = {
  ...defaultQueue(),
  id: nightlyId,
  name: 'Nightly',
  schedule: { enabled: true, start_time: '09:30:00', stop_time: '17:30:00', days: ['mon', 'fri'] },
  post_action: { run_command: 'notify-send done' },
};
const weekly: Queue = {
  ...defaultQueue(),
  id: weeklyId,
  name: 'Weekly',
  icon: '🎬',
  schedule: { enabled: true, start_time: null, stop_time: '06:00', days: [] },
};
const later: Queue = {
  ...defaultQueue(),
  id: laterId,
  name: 'Later',
  schedule: { enabled: false, start_time: '01:00', stop_time: '02:00', days: [] },
};

class NoResize {
  observe() {}
  unobserve() {}
  disconnect() {}
}

let fake: FakeHostControl;
beforeEach(() => {
  vi.stubGlobal('ResizeObserver', NoResize);
  fake = installFakeHost(window);
  useQueuesStore.setState({
    queues: new Map([
      [defaultQueueId, defaultQueue()],
      [nightlyId, nightly],
      [weeklyId, weekly],
      [laterId, later],
    ]),
    selectedQueueId: null,
  });
  useUiStore.setState({ queueEditor: null, showQueueManagerDialog: false });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__CORVANTILE_HOST__;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function renderDialogs() {
  render(
    <>
      <QueueManagerDialog />
      <QueueDialog />
    </>,
  );
}
const openEditor = (queueId: string | null) => act(() => useUiStore.getState().openQueueEditor(queueId));
const editor = () => screen.getByRole('dialog', { name: /Edit queue|New queue/ });
const sentOptions = (command: string) => (fake.callsOf(command).at(-1) as { options: Record<string, unknown> }).options;

describe('the queue editor', () => {
  it('opens a new queue with the name focused, a fresh colour each time and the new-queue values', async () => {
    const random = vi.spyOn(Math, 'random').mockReturnValueOnce(0.99).mockReturnValueOnce(0.5).mockReturnValueOnce(0);
    renderDialogs();
    openEditor(null);
    expect(document.activeElement).toBe(screen.getByLabelText('Name'));
    expect(screen.getByText('Downloads at the same time: 4')).toBeTruthy();
    expect((screen.getByLabelText('Speed limit (KB/s)') as HTMLInputElement).value).toBe('');
    expect(screen.getByRole('switch').getAttribute('aria-checked')).toBe('false');
    expect(within(editor()).getByRole('combobox').textContent).toContain('Do nothing');
    expect(screen.queryByRole('button', { name: 'Delete' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Create queue' }));
    expect(fake.callsOf('create_queue')).toEqual([]);
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Create queue' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: ' Films ' } });
    fireEvent.submit(screen.getByLabelText('Name'));
    await waitFor(() => expect(useUiStore.getState().queueEditor).toBeNull());
    expect(fake.callsOf('create_queue')).toMatchObject([
      { name: ' Films ', options: { color: queueColors[14], max_concurrent: 4, speed_limit: 0, icon: '' } },
    ]);
    openEditor(null);
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(useUiStore.getState().queueEditor).toBeNull();
    expect(random).toHaveBeenCalledTimes(2);
    openEditor(null);
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Second' } });
    await user.click(screen.getByRole('button', { name: 'Create queue' }));
    await waitFor(() => expect(fake.callsOf('create_queue')).toHaveLength(2));
    expect(sentOptions('create_queue').color).toBe(queueColors[0]);
    // The fake back end answers null: the queues stay here as local ones, in the order they were made.
    expect([...useQueuesStore.getState().queues.values()].slice(4).map((queue) => queue.name)).toEqual([
      ' Films ',
      'Second',
    ]);
  });

  it('keeps times with seconds until one is set, sends days in the order they were switched on, and Escape in a picker closes only the picker', async () => {
    fake.respond('update_queue', { error: 'Download not found: x' });
    renderDialogs();
    openEditor(nightlyId);
    expect(screen.getByRole('button', { name: 'Start time' }).textContent).toBe('9:30 AM');
    expect((screen.getByLabelText('Run command') as HTMLInputElement).value).toBe('notify-send done');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(useUiStore.getState().queueEditor).toBeNull());
    expect(sentOptions('update_queue').schedule).toEqual({
      enabled: true,
      start_time: '09:30:00',
      stop_time: '17:30:00',
      days: ['mon', 'fri'],
    });

    openEditor(nightlyId);
    await user.click(screen.getByRole('button', { name: 'Wed' }));
    await user.click(screen.getByRole('button', { name: 'Mon' }));
    await user.click(screen.getByRole('button', { name: 'Mon' }));
    await user.click(screen.getByRole('button', { name: 'Start time' }));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('textbox', { name: 'Hours' })).toBeNull();
    expect(useUiStore.getState().queueEditor).not.toBeNull();
    await user.click(screen.getByRole('button', { name: 'Start time' }));
    await user.click(screen.getByRole('button', { name: 'Set Time' }));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(useUiStore.getState().queueEditor).toBeNull());
    expect(sentOptions('update_queue').schedule).toEqual({
      enabled: true,
      start_time: '09:30',
      stop_time: '17:30:00',
      days: ['fri', 'wed', 'mon'],
    });
    expect(useQueuesStore.getState().queues.get(nightlyId)?.schedule?.days).toEqual(['fri', 'wed', 'mon']);
  });

  it('saves once while a save runs, showing Saving…, and takes the answered queue', async () => {
    fake.respond('update_queue', {
      value: { ...nightly, name: 'Night', post_action: { runcommand: 'beep' } },
      delayMs: 50,
    });
    renderDialogs();
    openEditor(nightlyId);
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Night' } });
    fireEvent.submit(screen.getByLabelText('Name'));
    fireEvent.submit(screen.getByLabelText('Name'));
    expect((screen.getByRole('button', { name: 'Saving…' }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(useUiStore.getState().queueEditor).toBeNull());
    expect(fake.callsOf('update_queue')).toHaveLength(1);
    expect(useQueuesStore.getState().queues.get(nightlyId)).toMatchObject({
      name: 'Night',
      post_action: { run_command: 'beep' },
    });
  });

  it('deletes a queue without asking, and closing on the default queue leaves it listed', async () => {
    fake.respond('delete_queue', { error: 'Invalid operation: Cannot delete default queue' });
    renderDialogs();
    openEditor(defaultQueueId);
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(useUiStore.getState().queueEditor).toBeNull());
    expect(useQueuesStore.getState().queues.has(defaultQueueId)).toBe(true);
    openEditor(laterId);
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(useUiStore.getState().queueEditor).toBeNull());
    expect(fake.callsOf('delete_queue')).toEqual([{ id: defaultQueueId }, { id: laterId }]);
    expect(useQueuesStore.getState().queues.has(laterId)).toBe(false);
  });
});

describe('the queue manager', () => {
  const managerButtons = () =>
    within(screen.getByRole('dialog', { name: 'Manage queues' }))
      .getAllByRole('button')
      .filter((button) => button.textContent !== 'Close');

  it('lists the queues in store order with the default badge and the times of schedules that are on', () => {
    renderDialogs();
    act(() => useUiStore.getState().setShowQueueManagerDialog(true));
    expect(managerButtons().map((button) => button.textContent)).toEqual([
      'DefaultDefault',
      'Nightly09:30:00 - 17:30:00',
      '🎬Weekly06:00',
      'Later',
      'New queue',
    ]);
  });

  it('opens the editor on a pick, follows its changes, and closing the manager closes the editor', async () => {
    renderDialogs();
    act(() => useUiStore.getState().setShowQueueManagerDialog(true));
    await user.click(screen.getByRole('button', { name: /^Later/ }));
    expect((screen.getByLabelText('Name') as HTMLInputElement).value).toBe('Later');
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(useUiStore.getState().queueEditor).toBeNull());
    expect(useUiStore.getState().showQueueManagerDialog).toBe(true);
    expect(screen.queryByRole('button', { name: /^Later/ })).toBeNull();

    await user.click(screen.getByRole('button', { name: 'New queue' }));
    expect(editor().textContent).toContain('New queue');
    act(() => useUiStore.getState().setShowQueueManagerDialog(false));
    expect(useUiStore.getState().queueEditor).toBeNull();
    act(() => useUiStore.getState().setShowQueueManagerDialog(true));
    expect(screen.queryByLabelText('Name')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Manage queues' })).toBeTruthy();
  });
});
