import type { Page } from '@playwright/test';

// Resolves once the page's main thread has had idle time: every task queued before it, and what those set off at
// once (answers, effects, renders), has run. What has not happened by then does not follow from what came before.
export const pageIdle = (page: Page) =>
  page.evaluate(() => new Promise<void>((resolve) => requestIdleCallback(() => resolve())));
