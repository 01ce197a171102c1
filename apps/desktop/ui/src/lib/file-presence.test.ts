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
    const answers = await Promise.all([checkDownloadFile(download), checkDownloadFile(download), checkDownloadFile({ ...download, id: 'b' })]);
    expect(answers).toEqual([true, true, true]);
    expect(fake.callsOf('file_exists')).toEqual([{ path: '/home/tester/Downloads/x.iso' }, { path: '/home/tester/Downloads/x.iso' }]);
    fake.respond('file_exists', { error: 'Io error: denied' });
    await expect(checkDownloadFile(download)).rejects.toThrow('denied');
    expect(fake.callsOf('file_exists')).toHaveLength(3);
  });
});
