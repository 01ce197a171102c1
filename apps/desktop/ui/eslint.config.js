import { readdirSync } from 'node:fs';
import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// Each feature folder may use the shared layers but never another feature.
const features = readdirSync(new URL('./src/features', import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

// Imports go through the @/ alias, never up the tree with "../".
const aliasOnly = { regex: '^\\.\\./', message: 'Import through the @/ alias.' };

// zod's values come configured for the page from src/lib/zod.ts.
const zodConfigured = { name: 'zod', allowTypeImports: true, message: "Import z from '@/lib/zod'." };

const featureBoundaries = features.map((feature) => ({
  files: [`src/features/${feature}/**/*.{ts,tsx}`],
  rules: {
    'no-restricted-imports': [
      'error',
      {
        paths: [zodConfigured],
        patterns: [
          aliasOnly,
          {
            regex: `^@/features/(?!${feature}/)`,
            message: 'A feature never imports another feature: move the shared code to src/actions, src/lib or src/stores.',
          },
        ],
      },
    ],
  },
}));

// The low layers serve every other part and know none of them: what reads a store or draws belongs above.
const lowLayers = {
  files: ['src/lib/**/*.{ts,tsx}', 'src/utils/**/*.{ts,tsx}', 'src/types/**/*.{ts,tsx}'],
  rules: {
    'no-restricted-imports': [
      'error',
      {
        paths: [zodConfigured],
        patterns: [
          aliasOnly,
          {
            regex: '^@/(stores|components|features|actions|app)/',
            message: 'src/lib, src/utils and src/types never import the layers above them: pass what they need as parameters.',
          },
        ],
      },
    ],
  },
};

const hostObject = {
  selector: "MemberExpression[property.name='__CORVANTILE_HOST__']",
  message: 'Only src/lib/host touches the injected host object.',
};

export default tseslint.config(
  { ignores: ['dist', 'dist-test', 'node_modules', 'public', 'test-results', 'playwright-report'] },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [js.configs.recommended, ...tseslint.configs.strict],
    languageOptions: { ecmaVersion: 2022, globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'no-restricted-syntax': ['error', hostObject],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { paths: [zodConfigured], patterns: [aliasOnly] }] },
  },
  {
    files: ['src/lib/host/**', 'src/testing/**', 'src/**/*.test.{ts,tsx}', 'e2e/**', 'bench/**'],
    rules: { 'no-restricted-syntax': 'off' },
  },
  {
    files: ['vite.config.ts', 'playwright*.config.ts', 'e2e/**', 'bench/**', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node } },
  },
  lowLayers,
  ...featureBoundaries,
  { files: ['src/lib/zod.ts'], rules: { 'no-restricted-imports': 'off' } },
);
