import { defineConfig } from '@playwright/test';
import { chromium, testPagesPort } from './playwright.config';

// Benchmarks: named scenarios over the test build, each the median of five runs; a miss fails the run. Each
// scenario's figures line is kept with the run's results in bench-results/results.json.
export default defineConfig({
  testDir: './bench',
  testMatch: '*.bench.ts',
  workers: 1,
  retries: 0,
  reporter: [['list'], ['json', { outputFile: 'bench-results/results.json' }]],
  timeout: 300_000,
  use: {
    browserName: 'chromium',
    headless: true,
    launchOptions: { ...chromium, args: [...chromium.args, '--enable-precise-memory-info'] },
  },
  webServer: {
    command: `npx vite preview --outDir dist-test --port ${testPagesPort}`,
    url: `http://127.0.0.1:${testPagesPort}/`,
    reuseExistingServer: false,
  },
});
