import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '@/testing/fake-host';
import type { Queue } from '@/lib/contract/records';

async function fresh() {
  vi.resetModules();
  return {
    queues: (await import('@/stores/queues-store')).useQueuesStore,
    ui: (await import('@/stores/ui-store')).useUiStore,
    credentials: (await import('@/stores/credentials-store')).useCredentialsStore,
  };
}

afterEach(() => {
  delete window.__CORVANTILE_HOST__;
});

const nightly: Queue = {
  id: '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30',
  name: 'Nightly',
  color: '#4f7cff',
  icon: null,
  max_concurrent: 2,
  speed_limit: null,
  segment_count: null,
  schedule: null,
  post_action: { run_command: 'echo done' },
  created_at: '2024-05-01T09:30:00Z',
};

describe('queues', () => {
  it('starts with the default queue, stores it first, and restores a command action in the held form', async () => {
    let { queues } = await fresh();
    expect([...queues.getState().queues.values()].map((q) => [q.name, q.max_concurrent])).toEqual([['Default', 4]]);
    queues.getState().addQueue(nightly);
    const stored = JSON.parse(window.localStorage.getItem('corvantile-queues') ?? '') as {
      state: { queues: Array<[string, Queue]> };
    };
    expect(stored.state.queues.map(([id]) => id)).toEqual(['00000000-0000-0000-0000-000000000000', nightly.id]);
    ({ queues } = await fresh());
    expect(queues.getState().queues.get(nightly.id)?.post_action).toEqual({ run_command: 'echo done' });
  });

  it('never removes the default queue, and forgets the sidebar choice of a removed one', async () => {
    const { queues } = await fresh();
    queues.getState().addQueue(nightly);
    queues.getState().setSelectedQueue(nightly.id);
    const stored = window.localStorage.getItem('corvantile-queues');
    queues.getState().removeQueue('00000000-0000-0000-0000-000000000000');
    expect(window.localStorage.getItem('corvantile-queues')).toBe(stored);
    queues.getState().removeQueue(nightly.id);
    expect(queues.getState()).toMatchObject({ selectedQueueId: null });
    expect(queues.getState().queues.size).toBe(1);
  });
});

describe('queues reconciled with the back end', () => {
  it('take its records, drop what it lacks, add what only it knows, and keep the default queue', async () => {
    const { queues } = await fresh();
    const { reconcileQueues } = await import('@/stores/queues-store');
    const stale = { ...nightly, id: '4d8b6f10-2a3c-4e5d-9f60-7a8b9c0d1e2f', name: 'Gone' };
    queues.getState().addQueue({ ...nightly, name: 'Old name' });
    queues.getState().addQueue(stale);
    queues.getState().setSelectedQueue(stale.id);
    const films = {
      ...nightly,
      id: '5e9c7a21-3b4d-4f6e-8a70-8b9c0d1e2f30',
      name: 'Films',
      post_action: 'hibernate' as const,
    };
    await reconcileQueues(async () => [films, nightly]);
    expect([...queues.getState().queues.values()].map((queue) => [queue.name, queue.post_action])).toEqual([
      ['Default', 'none'],
      ['Nightly', { run_command: 'echo done' }],
      ['Films', 'hibernate'],
    ]);
    expect(queues.getState().selectedQueueId).toBeNull();
    const stored = JSON.parse(window.localStorage.getItem('corvantile-queues') ?? '') as {
      state: { queues: Array<[string, Queue]> };
    };
    expect(stored.state.queues.map(([, queue]) => queue.name)).toEqual(['Default', 'Nightly', 'Films']);
  });
});

describe('interface state', () => {
  it('routes one link to the new-download dialog and several to the batch dialog, counting each intake', async () => {
    const { ui } = await fresh();
    ui.getState().routeUrlIntake(3);
    expect(ui.getState()).toMatchObject({
      showBatchImportDialog: true,
      showNewDownloadDialog: false,
      urlIntakeNonce: 1,
    });
    ui.getState().routeUrlIntake(1);
    expect(ui.getState()).toMatchObject({
      showBatchImportDialog: false,
      showNewDownloadDialog: true,
      urlIntakeNonce: 2,
    });
  });

  it('keeps the newest console entries per level, and applies a lowered limit at the next entry', async () => {
    const { ui } = await fresh();
    const store = ui.getState();
    store.addConsoleLog('warn', 'w');
    store.addConsoleLog('error', 'e');
    for (let n = 1; n <= 201; n += 1) store.addConsoleLog('info', `i${n}`);
    const infos = () => ui.getState().consoleLogs.filter((entry) => entry.level === 'info');
    expect(infos()).toHaveLength(200);
    expect(infos()[0]?.message).toBe('i2');
    expect(
      ui
        .getState()
        .consoleLogs.map((entry) => entry.message)
        .slice(0, 2),
    ).toEqual(['w', 'e']);
    store.setConsoleLogLimits({ info: 50 });
    expect(infos()).toHaveLength(200);
    store.addConsoleLog('debug', 'd');
    expect(infos()).toHaveLength(50);
    expect(infos().at(-1)?.message).toBe('i201');
  });
});

describe('saved logins', () => {
  it('outside the desktop program fail at once and leave the list empty', async () => {
    const { credentials } = await fresh();
    await expect(credentials.getState().addCredential({} as never)).rejects.toThrow(/desktop program/);
    expect(credentials.getState().credentials).toEqual([]);
  });

  it('inside it keep the list unchanged when a command fails', async () => {
    const fake = installFakeHost(window);
    const { credentials } = await fresh();
    await credentials.getState().loadFromBackend();
    fake.respond('delete_credential', { error: 'Database error: locked' });
    await expect(credentials.getState().deleteCredential('x')).rejects.toThrow('Database error: locked');
    expect(credentials.getState()).toMatchObject({ loaded: true, credentials: [] });
  });
});
