import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { transform } from 'esbuild';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The page may run no inline script: everything it runs comes from its own files.
const contentSecurityPolicy = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data:",
  "font-src 'self'",
  "connect-src 'self'",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

function securityPolicy(): Plugin {
  return {
    name: 'corvantile-security-policy',
    apply: 'build',
    transformIndexHtml(html) {
      return html.replace(
        '<meta charset="UTF-8" />',
        `<meta charset="UTF-8" />\n    <meta http-equiv="Content-Security-Policy" content="${contentSecurityPolicy}" />`,
      );
    },
  };
}

// The test build carries the fake host as one classic script that a browser test adds before the page runs.
function fakeHostScript(): Plugin {
  return {
    name: 'corvantile-fake-host-script',
    apply: 'build',
    async generateBundle() {
      const source = readFileSync(here('./src/testing/fake-host.ts'), 'utf8');
      const { code } = await transform(source, {
        loader: 'ts',
        format: 'iife',
        globalName: '__corvantileFakeHostModule',
      });
      this.emitFile({
        type: 'asset',
        fileName: 'fake-host.js',
        source: `${code}\n__corvantileFakeHostModule.installFakeHost(window);\n`,
      });
    },
  };
}

// The application's icon, drawn once for the desktop and the interface (packaging/linux/icons), as the module
// `virtual:application-icon`: the SVG as a data URL for the page, and the tray's image rendered from it at 32
// pixels by librsvg's rsvg-convert (Debian's librsvg2-bin, which scripts/install-deps installs), as Base64 PNG.
// The page's own icon (index.html) is the same SVG.
const applicationIconSvg = here('../../../packaging/linux/icons/com.corvantile.downloader.svg');
const applicationIconModule = 'virtual:application-icon';

function applicationIcon(): Plugin {
  const svgUrl = () => `data:image/svg+xml;base64,${readFileSync(applicationIconSvg).toString('base64')}`;
  return {
    name: 'corvantile-application-icon',
    resolveId: (source) => (source === applicationIconModule ? `\0${applicationIconModule}` : undefined),
    load(id) {
      if (id !== `\0${applicationIconModule}`) return undefined;
      this.addWatchFile(applicationIconSvg);
      const trayPng = execFileSync('rsvg-convert', ['--width', '32', '--height', '32', applicationIconSvg]).toString(
        'base64',
      );
      return `export const applicationIconUrl = ${JSON.stringify(svgUrl())};\nexport const trayImagePng = ${JSON.stringify(trayPng)};\n`;
    },
    transformIndexHtml: () => [
      { tag: 'link', attrs: { rel: 'icon', type: 'image/svg+xml', href: svgUrl() }, injectTo: 'head' },
    ],
  };
}

// The libraries the page needs to start go in a few chunks of their own beside the interface's code: the browser
// parses each script on a thread of its own, so several middling scripts are ready sooner than one large one. A
// library that only lazily loaded code imports (a dialog's select or slider) is left to the bundler, which puts it
// with the code that loads it, so the start does not fetch and run it.
const libraryChunks: Array<[string, RegExp]> = [
  ['react', /\/node_modules\/(react|react-dom|scheduler)\//],
  ['zod', /\/node_modules\/zod\//],
  [
    'radix',
    /\/node_modules\/(@radix-ui|radix-ui|@floating-ui|react-remove-scroll[^/]*|react-style-singleton|use-callback-ref|use-sidecar|aria-hidden|tslib|get-nonce|detect-node-es)\//,
  ],
];

type ModuleInfoOf = (id: string) => { isEntry: boolean; importers: readonly string[] } | null;

// Whether the module is reached from an entry through static imports alone.
function neededAtStart(getModuleInfo: ModuleInfoOf): (id: string) => boolean {
  const known = new Map<string, boolean>();
  const visit = (id: string): boolean => {
    const answer = known.get(id);
    if (answer !== undefined) return answer;
    known.set(id, false); // an import cycle adds nothing on its way back
    const info = getModuleInfo(id);
    const needed = info !== null && (info.isEntry || info.importers.some(visit));
    known.set(id, needed);
    return needed;
  };
  return visit;
}

function libraryChunk(id: string, { getModuleInfo }: { getModuleInfo: ModuleInfoOf }): string | undefined {
  if (!id.includes('/node_modules/') || !neededAtStart(getModuleInfo)(id)) return undefined;
  return libraryChunks.find(([, pattern]) => pattern.test(id))?.[0] ?? 'libraries';
}

export default defineConfig(({ mode }) => {
  const testBuild = mode === 'test';
  const input: Record<string, string> = testBuild
    ? {
        index: here('./index.html'),
        gallery: here('./gallery.html'),
        bench: here('./bench.html'),
        intake: here('./intake.html'),
      }
    : { index: here('./index.html') };
  return {
    plugins: [react(), tailwindcss(), securityPolicy(), applicationIcon(), ...(testBuild ? [fakeHostScript()] : [])],
    resolve: { alias: { '@': here('./src') } },
    build: {
      outDir: testBuild ? 'dist-test' : 'dist',
      emptyOutDir: true,
      chunkSizeWarningLimit: 1024,
      rollupOptions: {
        input,
        output: { manualChunks: libraryChunk },
      },
    },
    preview: { host: '127.0.0.1', strictPort: true },
    test: {
      environment: 'jsdom',
      include: ['src/**/*.test.{ts,tsx}'],
      setupFiles: ['./src/testing/vitest-setup.ts'],
      restoreMocks: true,
      // CI machines run the C++ build beside these tests. Half the cores: a worker that has not started within a
      // minute fails the run, and on a loaded machine more workers only start more slowly each.
      maxWorkers: '50%',
      testTimeout: 20_000,
    },
  };
});
