import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import type { Download, Queue } from '@/lib/contract/records';
import { buildExportDocument, exportDocumentText } from '@/lib/export-document';
import { planImport, walkImport, type ImportEntry } from '@/lib/import-walk';

// The example of docs/export-document.md, read from the document itself so that the two cannot drift apart.
const documentText = readFileSync(resolve(process.cwd(), '../../../docs/export-document.md'), 'utf8');
const exampleText = /<!-- example: export document -->\s*```json\n([\s\S]*?)```/.exec(documentText)?.[1] ?? '';
const example = JSON.parse(exampleText) as {
  exportedAt: string;
  downloads: Array<Record<string, unknown>>;
  queues: Array<Record<string, unknown>>;
};
const defaultQueueId = '00000000-0000-0000-0000-000000000000';

function downloadFrom(entry: Record<string, unknown>, n: number): Download {
  return {
    id: `7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d4${n}`,
    final_url: null,
    downloaded: 0,
    segments: [],
    category_id: 'documents',
    color: null,
    error: null,
    speed_limit: null,
    created_at: '2026-12-01T10:00:00Z',
    completed_at: null,
    retry_count: 0,
    cookies: 'sid=secret',
    ...entry,
  } as unknown as Download;
}

describe('the export document', () => {
  it('is the documented example, key for key and in the same order, from the shown downloads and every queue', () => {
    const downloads = example.downloads.map(downloadFrom);
    const queues = example.queues as unknown as Queue[];
    const written = exportDocumentText(buildExportDocument(downloads, queues, new Date(example.exportedAt)));
    expect(written).toBe(exampleText.trimEnd());
  });

  it('writes the moment in UTC with milliseconds and Z, and a queue command action in the back end form', () => {
    const queue = { ...(example.queues[0] as unknown as Queue), post_action: { run_command: 'sync' } };
    const document = buildExportDocument([], [queue], new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)));
    expect(document.exportedAt).toBe('2026-01-02T03:04:05.006Z');
    expect(document.downloads).toEqual([]);
    expect(document.queues[0]?.post_action).toEqual({ runcommand: 'sync' });
  });
});

describe('reading an export file back', () => {
  it.each([
    ['text that is not JSON', 'not json {', 'unreadable'],
    ['JSON without a version', '{"downloads": []}', 'foreign'],
    ['a version without a downloads list', '{"version": "1.0", "downloads": {}}', 'foreign'],
    ['a JSON list', '[1, 2]', 'foreign'],
    ['the documented example', exampleText, 'entries'],
  ])('%s is %s', (_name, text, kind) => {
    expect(planImport(text, defaultQueueId).kind).toBe(kind);
  });

  it('queues every entry with a text link and an absolute folder, and fails the others, in file order', async () => {
    const file = {
      version: '1.0',
      downloads: [
        { url: 'https://a.example/1.iso', destination: '/home/ana/Downloads', queue_id: 'q-1' },
        { url: 42, destination: '/home/ana/Downloads' },
        { url: 'https://a.example/2.iso', destination: 'Downloads/sub' },
        { url: 'https://a.example/3.iso', destination: '~/Downloads' },
        { url: 'https://a.example/4.iso', destination: 'C:\\Users\\ana' },
        { url: 'https://a.example/5.iso', destination: '/srv/refused' },
        'https://a.example/6.iso',
        { url: 'https://a.example/7.iso', destination: '/tmp' },
      ],
    };
    const plan = planImport(JSON.stringify(file), defaultQueueId);
    if (plan.kind !== 'entries') throw new Error(plan.kind);
    const added: ImportEntry[] = [];
    const failures = vi.fn();
    const result = await walkImport(
      plan.entries,
      async (entry) => {
        if (entry.destination === '/srv/refused') throw new Error('Queue not found');
        added.push(entry);
      },
      failures,
    );
    expect(added).toEqual([
      { url: 'https://a.example/1.iso', destination: '/home/ana/Downloads', queue_id: 'q-1' },
      { url: 'https://a.example/4.iso', destination: 'C:\\Users\\ana', queue_id: defaultQueueId },
      { url: 'https://a.example/7.iso', destination: '/tmp', queue_id: defaultQueueId },
    ]);
    expect(result).toEqual({ added: 3, failed: 5 });
    expect(failures).toHaveBeenCalledExactlyOnceWith(new Error('Queue not found'));
  });
});
