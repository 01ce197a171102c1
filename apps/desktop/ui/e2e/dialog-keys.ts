import type { Page } from '@playwright/test';

// What names the focused element in a keyboard walk: its id, label, role or text.
export const focusedName = (page: Page) =>
  page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    return (
      element?.id ||
      element?.getAttribute('aria-label') ||
      element?.getAttribute('role') ||
      element?.textContent?.trim() ||
      ''
    );
  });

// The names focus passes through on `count` presses of Tab.
export async function tabOrder(
  page: Page,
  count: number,
  name: (page: Page) => Promise<string> = focusedName,
): Promise<string[]> {
  const seen: string[] = [];
  for (let step = 0; step < count; step += 1) {
    await page.keyboard.press('Tab');
    seen.push(await name(page));
  }
  return seen;
}

// Dialogs and popovers zoom in: positions are read once their opening animations have run.
export const settled = (page: Page) =>
  page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getComputedTiming().iterations !== Infinity)
        .map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
