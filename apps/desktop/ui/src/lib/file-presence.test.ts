import { afterEach, describe, expect, it } from 'vitest';
import { checkDownloadFile } from '@/lib/file-presence';
import { installFakeHost } from '@/testing/fake-host';

afterEach(() => {
  delete window.__CORVANTILE_HOST__;
});

describe('file checks', () => {
  it('share one call per download while it is in flight, and ask anew once it answered', async () => {
    const fake = installFakeHost(window);
    fake.respond('file_exists', { value: true, delayMs: 20 });
    const download = { id: 'a', destination: '/home/tester/Downloads', filename: 'x.iso' };
    const answers = await Promise.all([
      checkDownloadFile(download),
      checkDownloadFile(download),
      checkDownloadFile({ ...download, id: 'b' }),
    ]);
    expect(answers).toEqual([true, true, true]);
    expect(fake.callsOf('file_exists')).toEqual([
      { path: '/home/tester/Downloads/x.iso' },
      { path: '/home/tester/Downloads/x.iso' },
    ]);
    // A file renamed while its old name is being checked (a stream's remux) is asked about under its new name.
    fake.respond('file_exists', (args) => ({ value: (args as { path: string }).path.endsWith('.mp4'), delayMs: 20 }));
    const renamed = await Promise.all([
      checkDownloadFile({ ...download, filename: 'x.ts' }),
      checkDownloadFile({ ...download, filename: 'x.mp4' }),
    ]);
    expect(renamed).toEqual([false, true]);
    expect(fake.callsOf('file_exists')).toHaveLength(4);
    fake.respond('file_exists', { error: 'Io error: denied' });
    await expect(checkDownloadFile(download)).rejects.toThrow('denied');
    expect(fake.callsOf('file_exists')).toHaveLength(5);
  });
});
