import type { z } from 'zod';
import { safeDecode } from '@/lib/plain-check';

// An answer or payload that does not have the form the contract states.
export class ContractError extends Error {
  readonly where: string;
  readonly path: string;

  constructor(where: string, path: string, reason: string) {
    super(`${where}: ${path || '(root)'}: ${reason}`);
    this.name = 'ContractError';
    this.where = where;
    this.path = path;
  }
}

function pathText(path: readonly PropertyKey[]): string {
  return path
    .map((part) => (typeof part === 'number' ? `[${part}]` : `.${String(part)}`))
    .join('')
    .replace(/^\./, '');
}

// Decodes `value` or throws a ContractError naming the first failing path.
export function decode<S extends z.ZodType>(schema: S, value: unknown, where: string): z.output<S> {
  const result = safeDecode(schema, value);
  if (result.success) return result.data;
  const issue = result.error.issues[0];
  throw new ContractError(where, issue ? pathText(issue.path) : '', issue?.message ?? 'invalid');
}
