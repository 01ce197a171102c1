import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { testPagesPort } from '../playwright.config';

const benchPage = `http://127.0.0.1:${testPagesPort}/bench.html`;
// CV_BENCH_RUNS lowers the runs of every scenario while a change is being tried; the figures that count use the
// defaults.
const fewerRuns = Number(process.env.CV_BENCH_RUNS) > 0 ? Number(process.env.CV_BENCH_RUNS) : undefined;
const runs = fewerRuns ?? 5;

// The machine's load beside every figure: a loaded machine lengthens every timing, so figures are compared only
// with those taken at a similar load.
const load = () => `load ${loadavg()[0]?.toFixed(1)}`;

function percentile(values: number[], share: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))] ?? Number.NaN;
}

// One frame at 60 Hz, with half a millisecond for the jitter of animation-frame times: a p95 at this figure means
// the page kept every display refresh.
const frameAt60Hz = 1000 / 60 + 0.5;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? Number.NaN;
}

// The fake host answers get_downloads with `count` records; `running` of them are downloading with 8 segments.
async function preparePage(page: Page, count: number, running: number, fillStorage: boolean): Promise<void> {
  await page.addInitScript({ path: resolve(process.cwd(), 'dist-test/fake-host.js') });
  await page.addInitScript(
    ([total, active]) => {
      const records: unknown[] = [];
      for (let n = 0; n < total; n += 1) {
        const id = `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
        const downloading = n < active;
        records.push({
          id,
          url: `https://files.example.com/big/file-${n}.iso`,
          final_url: null,
          filename: `file-${n}.iso`,
          destination: '/home/tester/Downloads',
          size: 1_073_741_824,
          downloaded: n * 1024,
          status: downloading ? 'downloading' : n % 3 === 0 ? 'completed' : 'paused',
          segments: downloading
            ? Array.from({ length: 8 }, (_, index) => ({
                index,
                start: index * 134_217_728,
                end: (index + 1) * 134_217_728 - 1,
                downloaded: 0,
                complete: false,
              }))
            : [],
          queue_id: '00000000-0000-0000-0000-000000000000',
          category_id: null,
          color: null,
          error: null,
          speed_limit: null,
          created_at: '2024-05-01T09:30:00Z',
          completed_at: null,
          retry_count: 0,
          cookies: null,
        });
      }
      (
        window as unknown as { __CORVANTILE_FAKE__: { respond(c: string, a: () => unknown): void } }
      ).__CORVANTILE_FAKE__.respond('get_downloads', () => {
        performance.mark('get-downloads');
        return { value: records };
      });
    },
    [count, running] as const,
  );
  if (fillStorage) {
    // The cache cannot be written: an earlier visit left local storage all but full.
    await page.goto(`http://127.0.0.1:${testPagesPort}/fake-host.js`);
    await page.evaluate(() => window.localStorage.setItem('filler', 'x'.repeat(5_000_000)));
  }
}

test('first-paint-10k: 10,000 downloads from the back end paint the list within 1 s, heap at most 80 MB', async ({
  browser,
}) => {
  const times: number[] = [];
  const heaps: number[] = [];
  const phases: string[] = [];
  for (let run = 0; run < runs; run += 1) {
    const page = await browser.newPage();
    await preparePage(page, 10_000, 0, true);
    await page.goto(benchPage);
    await page.waitForFunction(() => performance.getEntriesByName('list-first-paint').length > 0, undefined, {
      timeout: 10_000,
    });
    times.push(await page.evaluate(() => performance.getEntriesByName('list-first-paint')[0]?.startTime ?? Number.NaN));
    phases.push(
      await page.evaluate(() =>
        ['interface-start', 'get-downloads', 'list-first-paint']
          .map((name) => Math.round(performance.getEntriesByName(name)[0]?.startTime ?? -1))
          .join('/'),
      ),
    );
    heaps.push(
      await page.evaluate(
        () => (performance as unknown as { memory: { usedJSHeapSize: number } }).memory.usedJSHeapSize / 1_048_576,
      ),
    );
    await page.close();
  }
  console.log(
    `first-paint-10k: median ${median(times).toFixed(0)} ms (runs ${times.map((t) => t.toFixed(0)).join(', ')}), heap median ${median(heaps).toFixed(1)} MB; start/get_downloads/paint ${phases.join(', ')}; ${load()}`,
  );
  expect(median(times)).toBeLessThan(1000);
  expect(median(heaps)).toBeLessThanOrEqual(80);
});

// Frame lengths in ms over `durationMs`, scrolling the download list by `scrollStep` px a frame (bouncing at its
// ends) when it is not 0.
function framesWhile(page: Page, durationMs: number, scrollStep: number): Promise<number[]> {
  return page.evaluate(
    ([duration, step]) =>
      new Promise<number[]>((done) => {
        const list = document.querySelector<HTMLElement>('[data-download-list]');
        const frames: number[] = [];
        let direction = 1;
        const started = performance.now();
        let last = started;
        const frame = (now: number) => {
          frames.push(now - last);
          last = now;
          if (list && step !== 0) {
            if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) direction = -1;
            else if (list.scrollTop <= 0) direction = 1;
            list.scrollTop += direction * step;
          }
          if (now - started < duration) requestAnimationFrame(frame);
          else done(frames.slice(1));
        };
        requestAnimationFrame(frame);
      }),
    [durationMs, scrollStep] as const,
  );
}

test('progress-50: 50 running downloads with 8 segments each keep frames within 16 ms, still and while scrolling, and the main thread mostly idle', async ({
  browser,
}) => {
  const idles: number[] = [];
  const longTasks: number[] = [];
  const stillP95: number[] = [];
  const scrollingP95: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await preparePage(page, 50, 50, false);
    await page.goto(benchPage);
    await page.waitForFunction(() => performance.getEntriesByName('list-first-paint').length > 0);
    await page.evaluate(() => {
      const fake = (window as unknown as { __CORVANTILE_FAKE__: { emitBatch(items: Array<[string, unknown]>): void } })
        .__CORVANTILE_FAKE__;
      const ids = Array.from({ length: 50 }, (_, n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`);
      let tick = 0;
      setInterval(() => {
        tick += 1;
        fake.emitBatch(
          ids.map((id) => [
            'download-progress',
            {
              type: 'DownloadProgress',
              payload: { id, downloaded: tick * 65536, total: 1_073_741_824, speed: 655360, eta: 1600 },
            },
          ]),
        );
      }, 100);
      setInterval(() => {
        fake.emitBatch(
          ids.flatMap((id) =>
            Array.from(
              { length: 8 },
              (_, index) =>
                [
                  'segment-progress',
                  {
                    type: 'SegmentProgress',
                    payload: { downloadId: id, segmentIndex: index, downloaded: tick * 8192 },
                  },
                ] as [string, unknown],
            ),
          ),
        );
      }, 300);
    });
    const result = await page.evaluate(
      () =>
        new Promise<{ idle: number; longTasks: number }>((done) => {
          let long = 0;
          const observer = new PerformanceObserver((list) => {
            long += list.getEntries().length;
          });
          observer.observe({ type: 'longtask', buffered: false });
          // Idle time: each idle callback's remaining time, cut at the next callback so that one idle period is
          // never counted twice.
          let idle = 0;
          let previous: { at: number; remaining: number } | undefined;
          const started = performance.now();
          const duration = 10_000;
          const sample = (deadline: IdleDeadline) => {
            const at = performance.now();
            if (previous) idle += Math.min(previous.remaining, at - previous.at);
            previous = { at, remaining: deadline.timeRemaining() };
            if (performance.now() - started < duration) requestIdleCallback(sample);
            else {
              observer.disconnect();
              done({ idle: idle / (performance.now() - started), longTasks: long });
            }
          };
          requestIdleCallback(sample);
        }),
    );
    idles.push(result.idle * 100);
    longTasks.push(result.longTasks);
    stillP95.push(percentile(await framesWhile(page, 5_000, 0), 0.95));
    scrollingP95.push(percentile(await framesWhile(page, 5_000, 40), 0.95));
    await page.close();
  }
  const list = (values: number[]) => values.map((v) => v.toFixed(1)).join(', ');
  console.log(
    `progress-50: p95 frame median ${median(stillP95).toFixed(1)} ms still (runs ${list(stillP95)}), ${median(scrollingP95).toFixed(1)} ms scrolling (runs ${list(scrollingP95)}); idle median ${median(idles).toFixed(1)} % (runs ${list(idles)}), long tasks ${longTasks.join(', ')}; ${load()}`,
  );
  expect(median(stillP95)).toBeLessThanOrEqual(frameAt60Hz);
  expect(median(scrollingP95)).toBeLessThanOrEqual(frameAt60Hz);
  expect(median(idles)).toBeGreaterThanOrEqual(80);
  expect(median(longTasks)).toBe(0);
});

const productInTestBuild = `http://127.0.0.1:${testPagesPort}/`;

// Scrolls the download list from top to bottom, one screen a frame, and returns each frame's length in ms and
// the most rows the page held beyond those in view at any frame.
async function scrollPass(page: Page): Promise<{ frames: number[]; mostExtraRows: number }> {
  return page.evaluate(
    () =>
      new Promise<{ frames: number[]; mostExtraRows: number }>((done) => {
        const list = document.querySelector<HTMLElement>('[data-download-list]');
        if (!list) throw new Error('no download list');
        list.scrollTop = 0;
        const frames: number[] = [];
        let mostExtraRows = 0;
        let last = performance.now();
        const step = (now: number) => {
          frames.push(now - last);
          last = now;
          const view = list.getBoundingClientRect();
          const rows = Array.from(list.querySelectorAll('[data-download-item]'));
          const inView = rows.filter((row) => {
            const box = row.getBoundingClientRect();
            return box.bottom > view.top && box.top < view.bottom;
          }).length;
          mostExtraRows = Math.max(mostExtraRows, rows.length - inView);
          if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) {
            done({ frames: frames.slice(1), mostExtraRows });
            return;
          }
          list.scrollTop += list.clientHeight;
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
  );
}

async function heapAfterCollection(page: Page): Promise<number> {
  const session = await page.context().newCDPSession(page);
  await session.send('HeapProfiler.collectGarbage');
  await session.detach();
  return page.evaluate(
    () => (performance as unknown as { memory: { usedJSHeapSize: number } }).memory.usedJSHeapSize / 1_048_576,
  );
}

// The same scroll over 10,000 plain rows of a download row's height, all in the page: what the browser and this
// harness reach with no script and no drawing of ours. When this misses frames, so will any page, and the list's
// figure says more about the machine than about the list. The rows are not marked as download rows, so the pass
// does not inspect 10,000 of them a frame where the list's page has a screenful.
async function plainPageScroll(page: Page): Promise<number> {
  await page.goto(`http://127.0.0.1:${testPagesPort}/fake-host.js`);
  await page.setContent(
    `<div data-download-list style="height:700px;overflow:auto">${Array.from({ length: 10_000 }, (_, n) => `<div style="height:84px">row ${n}</div>`).join('')}</div>`,
  );
  const { frames } = await scrollPass(page);
  return percentile(frames, 0.95);
}

test('scroll-10k: 10,000 downloads scrolled end to end keep 60 fps, a bounded page and a flat heap', async ({
  browser,
}) => {
  const p95s: number[] = [];
  const plainP95s: number[] = [];
  const worst: number[] = [];
  const heaps: Array<[number, number]> = [];
  let extraRows = 0;
  // Two passes over 10,000 rows take about 40 s a run: three runs keep the scenario within its time.
  test.setTimeout(600_000);
  for (let run = 0; run < (fewerRuns ?? 3); run += 1) {
    const plain = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    plainP95s.push(await plainPageScroll(plain));
    await plain.close();
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await preparePage(page, 10_000, 0, false);
    await page.goto(productInTestBuild);
    await page.locator('[data-download-item]').first().waitFor({ timeout: 30_000 });
    const first = await scrollPass(page);
    const heapFirst = await heapAfterCollection(page);
    const second = await scrollPass(page);
    const heapSecond = await heapAfterCollection(page);
    const frames = [...first.frames, ...second.frames];
    p95s.push(percentile(frames, 0.95));
    worst.push(Math.max(...frames));
    heaps.push([heapFirst, heapSecond]);
    extraRows = Math.max(extraRows, first.mostExtraRows, second.mostExtraRows);
    await page.close();
  }
  const heapText = heaps.map(([a, b]) => `${a.toFixed(1)}→${b.toFixed(1)}`).join(', ');
  console.log(
    `scroll-10k: p95 frame median ${median(p95s).toFixed(1)} ms (runs ${p95s.map((t) => t.toFixed(1)).join(', ')}; plain rows ${median(plainP95s).toFixed(1)} ms), worst frame median ${median(worst).toFixed(1)} ms, at most ${extraRows} rows beyond those in view, heap MB after collection ${heapText}; ${load()}`,
  );
  expect(median(p95s)).toBeLessThanOrEqual(frameAt60Hz);
  expect(median(worst)).toBeLessThanOrEqual(50);
  expect(extraRows).toBeLessThanOrEqual(10);
  expect(median(heaps.map(([, second]) => second))).toBeLessThan(100);
  expect(median(heaps.map(([first, second]) => second - first))).toBeLessThan(5);
});

// The bench page's hook and the injected host, as the scenarios below reach them.
type BenchWindow = Window & {
  __CORVANTILE_BENCH__?: { timeLinkSearch(text: string): { ms: number; links: number } };
  __CORVANTILE_HOST__?: {
    invoke(command: string, args: unknown): Promise<unknown>;
    listen(event: string, handler: (payload: unknown) => void): () => void;
    ready(): void;
  };
};

// The machine's other work only ever adds to a timing: of repeated identical work, the least time is the page's own
// cost, and the spread beside it shows how busy the machine was.
const spread = (values: number[]) =>
  `least ${Math.min(...values).toFixed(2)}, median ${median(values).toFixed(2)}, worst ${Math.max(...values).toFixed(2)} ms`;

test('batch-links-1mb: the batch dialog finds and de-duplicates 10,000 links in 1 MB of text within 30 ms', async ({
  browser,
}) => {
  const least: number[] = [];
  const all: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    const page = await browser.newPage();
    await page.addInitScript({ path: resolve(process.cwd(), 'dist-test/fake-host.js') });
    await page.goto(benchPage);
    await page.waitForFunction(() => (window as BenchWindow).__CORVANTILE_BENCH__ !== undefined);
    // 10,000 distinct links, each in a sentence of other words, a tenth of them named twice, filled to 1 MiB; the
    // first search of a fresh page, then four more.
    const timings = await page.evaluate(() => {
      const parts: string[] = [];
      for (let n = 0; n < 10_000; n += 1) {
        parts.push(
          `item ${n}: see https://mirror-${n % 97}.example.com/pub/releases/${n}/file-${n}.tar.gz or the notes.`,
        );
        if (n % 10 === 0) parts.push(`again <https://mirror-${n % 97}.example.com/pub/releases/${n}/file-${n}.tar.gz>`);
      }
      let text = parts.join('\n');
      text += ' lorem ipsum'.repeat(Math.ceil((1_048_576 - text.length) / 12));
      text = text.slice(0, 1_048_576);
      const bench = (window as BenchWindow).__CORVANTILE_BENCH__;
      if (!bench) throw new Error('no bench hook');
      return Array.from({ length: 5 }, () => bench.timeLinkSearch(text));
    });
    for (const timing of timings) expect(timing.links).toBe(10_000);
    const times = timings.map((timing) => timing.ms);
    least.push(Math.min(...times));
    all.push(...times);
    await page.close();
  }
  console.log(
    `batch-links-1mb: median of each page's least ${median(least).toFixed(1)} ms (pages ${least.map((t) => t.toFixed(1)).join(', ')}); all searches ${spread(all)}; ${load()}`,
  );
  expect(median(least)).toBeLessThan(30);
});

test('batch-review-5k: 5,000 review rows are drawn only where scrolled to, and one probe answer costs under 4 ms of script', async ({
  browser,
}) => {
  const least: number[] = [];
  const costs: number[] = [];
  let mostRows = 0;
  for (let run = 0; run < (fewerRuns ?? 3); run += 1) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript({ path: resolve(process.cwd(), 'dist-test/fake-host.js') });
    // Probe calls wait until the bench answers them, one by one.
    await page.addInitScript(() => {
      type Held = { url: string; answer(value: unknown): void };
      const target = window as BenchWindow;
      const inner = target.__CORVANTILE_HOST__;
      if (!inner) throw new Error('no fake host');
      const held: Held[] = [];
      (window as unknown as { __heldProbes: Held[] }).__heldProbes = held;
      target.__CORVANTILE_HOST__ = Object.freeze({
        invoke: (command: string, args: unknown) =>
          command === 'probe_links'
            ? new Promise((answer) => held.push({ url: (args as { urls: string[] }).urls[0] ?? '', answer }))
            : inner.invoke(command, args),
        listen: (event: string, handler: (payload: unknown) => void) => inner.listen(event, handler),
        ready: () => inner.ready(),
      });
    });
    await page.goto(benchPage);
    await page.waitForFunction(() =>
      (window as unknown as { __CORVANTILE_FAKE__: { isReady(): boolean } }).__CORVANTILE_FAKE__.isReady(),
    );
    await page.evaluate(() => {
      const fake = (window as unknown as { __CORVANTILE_FAKE__: { emit(event: string, payload: unknown): void } })
        .__CORVANTILE_FAKE__;
      fake.emit(
        'show-batch-download-dialog',
        Array.from({ length: 5_000 }, (_, n) => `https://files.example.com/set/part-${n}.bin`),
      );
    });
    await page.locator('[data-batch-row="0"]').waitFor();
    mostRows = Math.max(mostRows, await page.locator('[data-batch-row]').count());
    // Script cost of an answer: from handing it over to the moment its row shows the probed name. The store change,
    // the list's drawing and the DOM change all run in the same task, so nothing idle is counted.
    const runCosts = await page.evaluate(async () => {
      const held = (window as unknown as { __heldProbes: Array<{ url: string; answer(value: unknown): void }> })
        .__heldProbes;
      const list = document.querySelector('[data-batch-list]');
      if (!list) throw new Error('no review list');
      const measured: number[] = [];
      for (let n = 0; n < 12; n += 1) {
        while (held.length === 0) await new Promise((wake) => setTimeout(wake, 5));
        const probe = held.shift();
        if (!probe) break;
        const name = `probed-${n}.bin`;
        const shown = new Promise<number>((done) => {
          const observer = new MutationObserver(() => {
            if (!list.querySelector(`[data-batch-row="${n}"]`)?.textContent?.includes(name)) return;
            observer.disconnect();
            done(performance.now());
          });
          observer.observe(list, { subtree: true, childList: true, characterData: true });
        });
        const started = performance.now();
        probe.answer([
          {
            url: probe.url,
            final_url: null,
            filename: name,
            size: 1_048_576,
            content_type: 'application/octet-stream',
            resumable: true,
            error: null,
            requires_auth: false,
          },
        ]);
        measured.push((await shown) - started);
        await new Promise((wake) => requestAnimationFrame(() => setTimeout(wake, 0)));
      }
      return measured;
    });
    costs.push(...runCosts);
    least.push(Math.min(...runCosts));
    await page.close();
  }
  console.log(
    `batch-review-5k: one probe answer, median of each page's least ${median(least).toFixed(2)} ms (pages ${least.map((t) => t.toFixed(2)).join(', ')}); all ${costs.length} answers ${spread(costs)}; at most ${mostRows} of 5,000 rows drawn; ${load()}`,
  );
  expect(mostRows).toBeLessThanOrEqual(40);
  expect(median(least)).toBeLessThan(4);
});
