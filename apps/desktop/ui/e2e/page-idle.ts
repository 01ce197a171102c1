import type { Page } from '@playwright/test';

// A page kept busy by a loaded machine may have no idle time for minutes; by then the tasks queued before the wait
// have long run.
const longestWaitForIdleMs = 2_000;

// Resolves once the page's main thread has had idle time, or after two seconds on a machine too busy to leave it
// any: every task queued before it, and what those set off at once (answers, effects, renders), has run. What has
// not happened by then does not follow from what came before.
export const pageIdle = (page: Page) =>
  page.evaluate(
    (timeout) => new Promise<void>((resolve) => requestIdleCallback(() => resolve(), { timeout })),
    longestWaitForIdleMs,
  );
