import { defineConfig } from '@playwright/test';

// Debian's Chromium, never a downloaded one; we run headless and as root.
export const chromium = {
  executablePath: process.env.CV_CHROMIUM ?? '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
  ],
};

// CV_UI_TEST_PORT moves both servers, so that two checkouts can run their browser tests at the same time.
export const productPort = Number(process.env.CV_UI_TEST_PORT ?? 4731);
export const testPagesPort = productPort + 1;

export default defineConfig({
  testDir: './e2e',
  testMatch: '*.spec.ts',
  fullyParallel: true,
  forbidOnly: true,
  retries: 0,
  reporter: [['list']],
  // Every wait is on a condition, so these are only the bounds of a failure: wide enough that a machine running a
  // build beside the tests fails nothing, where a test step can take ten times as long as on a quiet one.
  timeout: 60_000,
  expect: { timeout: 15_000 },
  use: {
    browserName: 'chromium',
    headless: true,
    launchOptions: chromium,
  },
  webServer: [
    {
      command: `npx vite preview --outDir dist --port ${productPort}`,
      url: `http://127.0.0.1:${productPort}/`,
      reuseExistingServer: false,
    },
    {
      command: `npx vite preview --outDir dist-test --port ${testPagesPort}`,
      url: `http://127.0.0.1:${testPagesPort}/`,
      reuseExistingServer: false,
    },
  ],
});
