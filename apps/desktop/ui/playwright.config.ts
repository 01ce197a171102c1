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

// Two checkouts on one machine can run their browser tests at once on ports of their own.
export const productPort = Number(process.env.CV_UI_TEST_PORT ?? 4731);
export const testPagesPort = productPort + 1;

export default defineConfig({
  testDir: './e2e',
  testMatch: '*.spec.ts',
  fullyParallel: true,
  forbidOnly: true,
  retries: 0,
  reporter: [['list']],
  timeout: 30_000,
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
