import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContractError } from '@/lib/contract/decode';
import { host } from '@/lib/host/host';
import { notInsideHostText } from '@/lib/host/outside-host';
import { installFakeHost } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

const events = readFixtures('from-backend/events');

afterEach(() => {
  delete window.__CORVANTILE_HOST__;
});

describe('outside the desktop program', () => {
  it('refuses commands and operations at once and hears nothing', async () => {
    expect(host().inside).toBe(false);
    await expect(host().invoke('get_settings', {})).rejects.toThrow(notInsideHostText);
    await expect(host().operation('path.home', {})).rejects.toThrow(notInsideHostText);
    const unlisten = host().listen('download-added', () => undefined);
    expect(unlisten).toBeTypeOf('function');
  });
});

describe('inside the desktop program', () => {
  it('sends commands by name and host operations as host:<area>.<op>, decoding the answers', async () => {
    const fake = installFakeHost(window);
    fake.respond('host:path.home', { value: '/home/ana' });
    await expect(host().invoke('get_settings', {})).resolves.toMatchObject({ theme: 'system' });
    await expect(host().operation('path.home', {})).resolves.toBe('/home/ana');
    await host().operation('window.set_badge', { count: 3 });
    expect(fake.calls).toEqual([
      { command: 'get_settings', args: {} },
      { command: 'host:path.home', args: {} },
      { command: 'host:window.set_badge', args: { count: 3 } },
    ]);
  });

  it('rejects with the back end text, and with a ContractError for an answer of another form', async () => {
    const fake = installFakeHost(window);
    fake.respond('pause_download', { error: 'Download not found: 7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45' });
    fake.respond('get_queues', { value: [{ id: 'nope' }] });
    const failure = host().invoke('pause_download', { id: '7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45' });
    await expect(failure).rejects.toThrow(new Error('Download not found: 7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45'));
    await expect(failure).rejects.not.toBeInstanceOf(ContractError);
    await expect(host().invoke('get_queues', {})).rejects.toBeInstanceOf(ContractError);
  });

  it('hands decoded payloads to listeners, logs and drops the others, and stops at unlisten', () => {
    const fake = installFakeHost(window);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const heard: unknown[] = [];
    const unlisten = host().listen('download-removed', (payload) => heard.push(payload.payload.id));
    host().ready();
    fake.emitBatch([
      ['download-removed', events.get('download-removed')],
      ['download-removed', { type: 'DownloadRemoved', payload: { id: 42 } }],
    ]);
    unlisten();
    fake.emit('download-removed', events.get('download-removed'));
    expect(heard).toEqual(['7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45']);
    expect(errors).toHaveBeenCalledOnce();
    expect(String(errors.mock.calls[0]?.[0])).toMatch(/download-removed.*payload\.id/);
  });

  it('gets the events the program held only once the page is ready', () => {
    const fake = installFakeHost(window);
    const heard: string[] = [];
    host().listen('set-download-url', (url) => heard.push(url));
    fake.emit('set-download-url', 'https://a.example/1');
    expect(heard).toEqual([]);
    host().ready();
    expect(heard).toEqual(['https://a.example/1']);
  });
});
