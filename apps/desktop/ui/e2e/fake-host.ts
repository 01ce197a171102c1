import { resolve } from 'node:path';
import type { Page } from '@playwright/test';

// Adds the test build's fake host before the page's own scripts, so the product's desktop host module talks to it.
export async function addFakeHost(page: Page, script?: (control: FakeControl) => void): Promise<void> {
  await page.addInitScript({ path: resolve(process.cwd(), 'dist-test/fake-host.js') });
  if (script) await page.addInitScript(`(${script.toString()})(window.__CORVANTILE_FAKE__);`);
}

export interface FakeAnswer {
  value?: unknown;
  error?: string;
  delayMs?: number;
}

export interface FakeControl {
  calls: Array<{ command: string; args: unknown }>;
  // A function answers each call from its arguments.
  respond(command: string, answer: FakeAnswer | ((args: unknown) => FakeAnswer)): void;
  emit(event: string, payload: unknown): void;
  emitBatch(items: Array<[string, unknown]>): void;
  isReady(): boolean;
}

export function fake(page: Page) {
  return {
    calls: () =>
      page.evaluate(() =>
        (window as unknown as { __CORVANTILE_FAKE__: FakeControl }).__CORVANTILE_FAKE__.calls.map(
          (call) => call.command,
        ),
      ),
    emit: (event: string, payload: unknown) =>
      page.evaluate(
        ([name, value]) =>
          (window as unknown as { __CORVANTILE_FAKE__: FakeControl }).__CORVANTILE_FAKE__.emit(name as string, value),
        [event, payload] as const,
      ),
  };
}
