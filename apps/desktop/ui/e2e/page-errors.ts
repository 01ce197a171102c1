import type { Page } from '@playwright/test';

// Collects what the page reports as broken: uncaught errors and console errors (a refused script, a missing file).
export function collectPageErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  return errors;
}
