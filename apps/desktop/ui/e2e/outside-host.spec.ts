import { expect, test } from '@playwright/test';
import { productPort } from '../playwright.config';
import { collectPageErrors } from './page-errors';

const product = `http://127.0.0.1:${productPort}/`;

test('outside the host the page starts without errors under its security policy', async ({ page }) => {
  const errors = collectPageErrors(page);
  await page.goto(product);
  await expect(page.locator('#root > *')).not.toHaveCount(0);
  await expect(page.locator('html')).toHaveClass(/(^| )(light|dark)( |$)/);
  expect(errors).toEqual([]);
});
