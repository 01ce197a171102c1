import type { z } from 'zod';
import { compilePlainCheck, type PlainCheck } from '@/lib/plain-check';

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
  return path.map((part) => (typeof part === 'number' ? `[${part}]` : `.${String(part)}`)).join('').replace(/^\./, '');
}

const plainChecks = new WeakMap<z.ZodType, PlainCheck | null>();

function plainCheckOf(schema: z.ZodType): PlainCheck | null {
  let check = plainChecks.get(schema);
  if (check === undefined) {
    check = compilePlainCheck(schema) ?? null;
    plainChecks.set(schema, check);
  }
  return check;
}

// Decodes `value` or throws a ContractError naming the first failing path. A value that the schema's plain check
// passes is its own decoded form and is returned as it is; any other goes through zod.
export function decode<S extends z.ZodType>(schema: S, value: unknown, where: string): z.output<S> {
  if (plainCheckOf(schema)?.(value)) return value as z.output<S>;
  const result = schema.safeParse(value);
  if (result.success) return result.data;
  const issue = result.error.issues[0];
  throw new ContractError(where, issue ? pathText(issue.path) : '', issue?.message ?? 'invalid');
}
