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

// Reports each violation of the page's security policy as a console error, which collectPageErrors then holds:
// a violation that a script catches (a probe for eval, say) reaches neither the console nor the page's errors.
export async function reportPolicyViolations(page: Page): Promise<void> {
  await page.addInitScript(() =>
    document.addEventListener('securitypolicyviolation', (event) =>
      console.error(`Security policy violated: ${event.violatedDirective} by ${event.sourceFile}:${event.lineNumber}`),
    ),
  );
}
