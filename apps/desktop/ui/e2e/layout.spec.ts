import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, test, type Locator, type Page } from '@playwright/test';
import { chromium } from '../playwright.config';
import { fakeSettings } from '../src/testing/fake-host';
import { settled } from './dialog-keys';
import { fake } from './fake-host';
import { downloadRecord, idOf, openWithDownloads, row } from './downloads-page';

// Boxes that scroll show their scroll bars, which take room from their content as they do in the program's window
// (headless Chromium hides them unless told otherwise).
test.use({ launchOptions: { ...chromium, ignoreDefaultArgs: ['--hide-scrollbars'] } });

// The smallest window the program opens: every dialog and the main window fit in it, in every language.
const smallest = { width: 900, height: 600 };
const languages = ['en', 'fr', 'ar'] as const;
type Catalogue = Record<string, Record<string, unknown>>;
const catalogues = Object.fromEntries(
  languages.map((code) => [
    code,
    JSON.parse(readFileSync(resolve(process.cwd(), `src/i18n/locales/${code}.json`), 'utf8')) as Catalogue,
  ]),
);
function text(language: string, key: string): string {
  let node: unknown = catalogues[language];
  for (const part of key.split('.')) node = (node as Record<string, unknown>)[part];
  return node as string;
}

// What is wrong with the controls inside `scope` (the open dialog, or the window): each must lie inside the
// window, inside the dialog and inside every box that clips it once scrolled to (a box the user cannot scroll
// must show it unscrolled), hold its own content with no text of its cut, and cover no other control.
async function layoutProblems(scope: Locator): Promise<string[]> {
  return scope.evaluate((root) => {
    const problems: string[] = [];
    const name = (element: Element) =>
      (element.getAttribute('aria-label') ?? element.textContent ?? '').trim().slice(0, 40) ||
      element.outerHTML.slice(0, 60);
    const controls = Array.from(
      root.querySelectorAll<HTMLElement>(
        'button, [role=button], [role=tab], [role=combobox], [role=switch], [role=checkbox], [role=slider], input[type=search]',
      ),
    ).filter((element) => {
      const style = getComputedStyle(element);
      const box = element.getBoundingClientRect();
      return (
        style.visibility !== 'hidden' &&
        style.display !== 'none' &&
        box.width > 0 &&
        box.height > 0 &&
        !element.closest('[aria-hidden=true]')
      );
    });
    const inside = (inner: DOMRect, outer: { left: number; top: number; right: number; bottom: number }) =>
      inner.left >= outer.left - 0.5 &&
      inner.top >= outer.top - 0.5 &&
      inner.right <= outer.right + 0.5 &&
      inner.bottom <= outer.bottom + 0.5;
    const dialogBox = root === document.body ? null : root.getBoundingClientRect();
    for (const control of controls) {
      control.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const box = control.getBoundingClientRect();
      if (!inside(box, { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight }))
        problems.push(`${name(control)}: outside the window`);
      if (dialogBox && !inside(box, dialogBox)) problems.push(`${name(control)}: outside its dialog`);
      for (let parent = control.parentElement; parent && parent !== document.body; parent = parent.parentElement) {
        const style = getComputedStyle(parent);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        if (!inside(box, parent.getBoundingClientRect())) {
          problems.push(`${name(control)}: cut by its container`);
          break;
        }
      }
      for (let parent = control.parentElement; parent && parent !== document.body; parent = parent.parentElement) {
        const style = getComputedStyle(parent);
        const fixed = (overflow: string) => overflow === 'hidden' || overflow === 'clip';
        if ((fixed(style.overflowX) && parent.scrollLeft !== 0) || (fixed(style.overflowY) && parent.scrollTop !== 0)) {
          problems.push(`${name(control)}: hidden in a box that does not scroll`);
          [parent.scrollLeft, parent.scrollTop] = [0, 0];
          break;
        }
      }
      if (control.scrollWidth > control.clientWidth + 1 && getComputedStyle(control).overflowX !== 'visible')
        problems.push(`${name(control)}: its content is cut`);
      // Text cut short inside it ("Tous les télécharge…"): an element holding text that clips shows less of it.
      const holders = new Set<HTMLElement>();
      const texts = document.createTreeWalker(control, NodeFilter.SHOW_TEXT, {
        acceptNode: (node) => (node.textContent?.trim() ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP),
      });
      for (let node = texts.nextNode(); node; node = texts.nextNode())
        if (node.parentElement) holders.add(node.parentElement);
      for (const holder of holders) {
        const style = getComputedStyle(holder);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        const shape = holder.getBoundingClientRect();
        if (shape.width <= 1 || shape.height <= 1) continue; // text for screen readers only
        if (holder.scrollWidth > holder.clientWidth + 1 || holder.scrollHeight > holder.clientHeight + 1) {
          problems.push(`${name(control)}: its text is cut`);
          break;
        }
      }
    }
    for (const scroller of Array.from(root.querySelectorAll<HTMLElement>('*'))) scroller.scrollLeft = 0;
    for (const scroller of Array.from(root.querySelectorAll<HTMLElement>('*'))) scroller.scrollTop = 0;
    // What shows of each control: its box cut by every box that clips it (a list scrolled away shows nothing).
    const shown = (control: HTMLElement) => {
      let { left, top, right, bottom } = control.getBoundingClientRect();
      for (let parent = control.parentElement; parent && parent !== document.body; parent = parent.parentElement) {
        const style = getComputedStyle(parent);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        const clip = parent.getBoundingClientRect();
        [left, top, right, bottom] = [
          Math.max(left, clip.left),
          Math.max(top, clip.top),
          Math.min(right, clip.right),
          Math.min(bottom, clip.bottom),
        ];
      }
      return { left, top, right, bottom };
    };
    const boxes = controls.map((control) => ({ control, box: shown(control) }));
    for (const [position, first] of boxes.entries()) {
      for (const second of boxes.slice(position + 1)) {
        if (first.control.contains(second.control) || second.control.contains(first.control)) continue;
        const overlap =
          Math.min(first.box.right, second.box.right) - Math.max(first.box.left, second.box.left) > 0.5 &&
          Math.min(first.box.bottom, second.box.bottom) - Math.max(first.box.top, second.box.top) > 0.5;
        if (overlap) problems.push(`${name(first.control)} overlaps ${name(second.control)}`);
      }
    }
    return problems;
  });
}

type Opener = (page: Page, language: string) => Promise<Locator>;
const openDialog = (page: Page) => page.locator('[role=dialog], [role=alertdialog]').last();
const press =
  (chord: string): Opener =>
  async (page) => {
    await page.keyboard.press(chord);
    return openDialog(page);
  };
const settingsTab =
  (tab: string): Opener =>
  async (page, language) => {
    await page.keyboard.press('Control+Comma');
    await page.locator('[data-settings-tab]', { hasText: text(language, `settings.tabs.${tab}`) }).click();
    return openDialog(page);
  };

const openers: Record<string, Opener> = {
  'the main window': async (page) => page.locator('body'),
  'the new-download dialog': press('Control+n'),
  // Its fullest state: a long link probed, the file card with its rename field open, the folder, category and
  // queue controls under it.
  'the new-download dialog with a probed file': async (page, language) => {
    await page.keyboard.press('Control+n');
    await page.locator('#url').fill(longLink);
    const dialog = openDialog(page);
    await dialog.getByTestId('file-panel').waitFor();
    await dialog
      .getByTestId('file-panel')
      .getByRole('button', { name: text(language, 'newDownload.rename') })
      .click();
    await page.locator('#custom-filename').waitFor();
    return dialog;
  },
  'the batch dialog': press('Control+Shift+I'),
  'the batch review': async (page, language) => {
    await page.keyboard.press('Control+Shift+I');
    await page
      .locator('textarea')
      .fill(Array.from({ length: 30 }, (_, n) => `https://files.example.com/part-${n}.zip`).join('\n'));
    await openDialog(page)
      .getByRole('button', { name: text(language, 'batchImport.review'), exact: true })
      .click();
    return openDialog(page);
  },
  // Its rows probed, with long names and sizes.
  'the batch review with probed rows': async (page, language) => {
    await page.evaluate((answer) => {
      (
        window as unknown as { __CORVANTILE_FAKE__: { respond(command: string, script: unknown): void } }
      ).__CORVANTILE_FAKE__.respond('probe_links', (args: unknown) => ({
        value: (args as { urls: string[] }).urls.map((url) => ({ ...answer, url, filename: url.split('/').pop() })),
      }));
    }, probed);
    await page.keyboard.press('Control+Shift+I');
    await page
      .locator('textarea')
      .fill(Array.from({ length: 30 }, (_, n) => `${longLink.replace('.iso', '')}-${n}.iso`).join('\n'));
    await openDialog(page)
      .getByRole('button', { name: text(language, 'batchImport.review'), exact: true })
      .click();
    await expect(openDialog(page).getByText(longName.replace('.iso', '-0.iso'), { exact: true })).toBeVisible();
    return openDialog(page);
  },
  ...Object.fromEntries(
    ['downloads', 'appearance', 'categories', 'savedLogins', 'proxy', 'notifications', 'extensions', 'advanced'].map(
      (tab) => [`the settings' ${tab} tab`, settingsTab(tab)],
    ),
  ),
  'the queue manager': press('Control+j'),
  'the queue editor with a schedule': async (page, language) => {
    await page
      .getByRole('complementary')
      .getByRole('button', { name: text(language, 'queues.addQueue') })
      .click();
    await page.locator('#queue-schedule').click();
    return openDialog(page);
  },
  'the details': async (page, language) => {
    await row(page, 1).click({ button: 'right' });
    await page.getByRole('menuitem', { name: text(language, 'downloadItem.showInfo') }).click();
    return openDialog(page);
  },
  // A download at work, with its segments and a long name.
  'the details of a download at work': async (page, language) => {
    await row(page, 3).click({ button: 'right' });
    await page.getByRole('menuitem', { name: text(language, 'downloadItem.showInfo') }).click();
    return openDialog(page);
  },
  'the removal of one download': async (page, language) => {
    await row(page, 2).click({ button: 'right' });
    await page.getByRole('menuitem', { name: text(language, 'common.remove') }).click();
    return openDialog(page);
  },
  'the removal of the selection': async (page) => {
    await row(page, 1).click();
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Delete');
    return openDialog(page);
  },
  'the login prompt': async (page) => {
    await fake(page).emit('credential-required', {
      type: 'CredentialRequired',
      payload: {
        downloadId: idOf(1),
        domain: 'files.example.org',
        url: 'http://files.example.org/private/report.pdf',
        statusCode: 401,
      },
    });
    return openDialog(page);
  },
  'the about dialog': async (page) => {
    await fake(page).emit('menu-action', { id: 'about' });
    return openDialog(page);
  },
};

const longName = 'ubuntu-24.04.1-desktop-amd64-with-a-rather-long-name-that-fills-the-card.iso';
const longLink = `https://releases.mirror.example.com/pub/linux/distributions/ubuntu/24.04.1/${longName}`;
const probed = {
  url: longLink,
  final_url: null,
  filename: longName,
  size: 6_114_656_256,
  content_type: 'application/x-iso9660-image',
  resumable: true,
  error: null,
  requires_auth: false,
};

const savedLogin = {
  id: '0b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f',
  domain: '*.downloads.a-rather-long-domain-name-of-a-mirror.example.com',
  protocol: 'https',
  username: 'a.rather.long.user.name@mail.example.com',
  password: 'secret',
  enabled: true,
  created_at: '2024-05-01T09:30:00Z',
  last_used_at: '2026-12-01T09:30:00Z',
  notes: 'The mirror of the release team, with a note long enough to wrap',
};

const downloads = [
  downloadRecord(1, {
    status: 'failed',
    error: 'Server error: 404 - Not Found',
    filename: 'a-rather-long-name-of-a-download-that-fills-the-row-and-more.iso',
  }),
  downloadRecord(2, { status: 'completed', downloaded: 1048576 }),
  downloadRecord(3, {
    status: 'downloading',
    filename: longName,
    url: longLink,
    size: 8 * 1048576,
    downloaded: 3 * 1048576,
    segments: Array.from({ length: 8 }, (_, index) => ({
      index,
      start: index * 1048576,
      end: (index + 1) * 1048576 - 1,
      downloaded: index < 3 ? 1048576 : 0,
      complete: index < 3,
    })),
  }),
];

for (const language of languages) {
  test.describe(`at ${smallest.width}x${smallest.height} in ${language}`, () => {
    for (const [what, open] of Object.entries(openers)) {
      test(`${what} fits, with no control cut or covered`, async ({ page }) => {
        await page.setViewportSize(smallest);
        await openWithDownloads(page, downloads, {
          get_settings: { value: { ...fakeSettings, language } },
          file_exists: { value: true },
          probe_links: { value: [probed] },
          get_credentials: { value: [savedLogin] },
        });
        await expect(page.locator('html')).toHaveAttribute('lang', language);
        await row(page, 1).waitFor();
        const scope = await open(page, language);
        await expect(scope).toBeVisible();
        await settled(page);
        await page.evaluate(() => document.fonts.ready);
        await page.screenshot({ path: test.info().outputPath(`${language}-${what.replaceAll(/\W+/g, '-')}.png`) });
        expect(await layoutProblems(scope)).toEqual([]);
      });
    }
  });
}
