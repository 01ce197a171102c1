import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';

// Vitest runs in the interface's folder.
export const contractFolder = `${resolve(process.cwd(), 'contract')}/`;

// The fixtures of one folder under contract/, by file name without ".json".
export function readFixtures(folder: string): Map<string, unknown> {
  const path = `${contractFolder}${folder}/`;
  return new Map(
    readdirSync(path)
      .filter((name) => name.endsWith('.json'))
      .sort()
      .map((name) => [name.slice(0, -'.json'.length), JSON.parse(readFileSync(path + name, 'utf8')) as unknown]),
  );
}
