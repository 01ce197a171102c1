import type { Page } from '@playwright/test';
import { productPort } from '../playwright.config';
import { addFakeHost } from './fake-host';

export const product = `http://127.0.0.1:${productPort}/`;
export const defaultQueueId = '00000000-0000-0000-0000-000000000000';
export const idOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

export interface Answer {
  value?: unknown;
  error?: string;
  delayMs?: number;
}

// A download record as the back end sends it; `n` makes its id, name and creation time (later n: newer).
export function downloadRecord(n: number, changes: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: idOf(n),
    url: `https://files.example.com/file-${n}.bin`,
    final_url: null,
    filename: `file-${String(n).padStart(5, '0')}.bin`,
    destination: '/home/tester/Downloads',
    size: 1048576,
    downloaded: 524288,
    status: 'paused',
    segments: [],
    queue_id: defaultQueueId,
    category_id: null,
    color: null,
    error: null,
    speed_limit: null,
    created_at: new Date(Date.UTC(2026, 0, 1) + n * 1000).toISOString(),
    completed_at: null,
    retry_count: 0,
    cookies: null,
    ...changes,
  };
}

// Opens the product with the fake host answering `get_downloads` with `downloads` and the given commands with
// their answers (a command named with ":id" after it answers only for that id), sorted by name.
export async function openWithDownloads(
  page: Page,
  downloads: Array<Record<string, unknown>>,
  answers: Record<string, Answer> = {},
  extra: { queues?: Array<Record<string, unknown>>; storage?: Record<string, string> } = {},
): Promise<void> {
  const storage = { ...extra.storage };
  if (extra.queues) {
    storage['corvantile-queues'] = JSON.stringify({
      state: { queues: extra.queues.map((queue) => [queue.id, queue]), selectedQueueId: null },
      version: 0,
    });
  }
  await addFakeHost(page);
  await page.addInitScript(
    ([list, scripted, seeded]) => {
      const control = (
        window as unknown as { __CORVANTILE_FAKE__: { respond(command: string, script: unknown): void } }
      ).__CORVANTILE_FAKE__;
      const byCommand = new Map<string, Record<string, Answer>>();
      for (const [key, answer] of Object.entries(scripted as Record<string, Answer>)) {
        const [command = '', id = '*'] = key.split(':');
        byCommand.set(command, { ...byCommand.get(command), [id]: answer });
      }
      for (const [command, answersById] of byCommand) {
        control.respond(command, (args: unknown) => {
          const id = (args as { id?: string } | undefined)?.id ?? '';
          return answersById[id] ?? answersById['*'] ?? { value: command === 'file_exists' ? false : null };
        });
      }
      control.respond('get_downloads', { value: list });
      if (!window.sessionStorage.getItem('seeded')) {
        window.sessionStorage.setItem('seeded', '1');
        window.localStorage.setItem(
          'corvantile-downloads',
          JSON.stringify({ state: { downloads: [], filter: 'all', sortBy: 'name', sortOrder: 'asc' }, version: 0 }),
        );
        for (const [key, value] of Object.entries(seeded as Record<string, string>))
          window.localStorage.setItem(key, value);
      }
    },
    [downloads, answers, storage] as const,
  );
  await page.goto(product);
}

export function row(page: Page, n: number) {
  return page.locator(`[data-download-item="${idOf(n)}"]`);
}

// Scripts `command` to answer with `answer` only once the returned function is called, so that a test sees what the
// page shows while the call is under way, however slow the machine.
export async function holdAnswers(
  page: Page,
  command: string,
  answer: Omit<Answer, 'delayMs'>,
): Promise<() => Promise<void>> {
  const release = `release:${command}`;
  await page.evaluate(
    ([name, script, key]) => {
      const scope = window as unknown as Record<string, () => void> & {
        __CORVANTILE_FAKE__: { respond(command: string, script: unknown): void };
      };
      const released = new Promise<void>((resolve) => (scope[key] = resolve));
      scope.__CORVANTILE_FAKE__.respond(name, { ...script, until: released });
    },
    [command, answer, release] as const,
  );
  return () => page.evaluate((key) => (window as unknown as Record<string, () => void>)[key]?.(), release);
}

export function callsOf(page: Page, command: string): Promise<unknown[]> {
  return page.evaluate(
    (name) =>
      (
        window as unknown as { __CORVANTILE_FAKE__: { calls: Array<{ command: string; args: unknown }> } }
      ).__CORVANTILE_FAKE__.calls
        .filter((call) => call.command === name)
        .map((call) => call.args),
    command,
  );
}

export function toast(page: Page, text: string) {
  return page.locator('[data-sonner-toast]', { hasText: text });
}
