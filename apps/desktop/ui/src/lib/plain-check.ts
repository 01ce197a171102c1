import type { z } from 'zod';

// A zod schema turned into a plain function that answers whether a value surely decodes to itself.
//
// MODEL: in the page zod cannot compile its fast path (the security policy allows no eval), so it walks a value
// through generic machinery and copies it; for a list of ten thousand records that costs hundreds of
// milliseconds. Most schemas of the contract are strict objects of strings, numbers, booleans, nulls,
// enums, text literals, arrays and regular-expression or range checks, whose output equals their input. For those
// this module builds one small function per node, once per schema.
//
// RULES:
// - Sound, never complete: the function says true only for a value zod accepts and returns unchanged. Anything
//   it does not know (transforms, defaults, other checks, coercion) makes the whole schema unsupported
//   (undefined), and a value it is unsure of gets false: an object with a prototype other than Object's, a key the
//   schema does not name (a loose object would drop it), an optional key present as undefined. The caller then
//   asks zod, which also names what is wrong.
// - Only JSON-like values are worth the fast path: answers and payloads of the program and the stored caches,
//   fresh from JSON.
export type PlainCheck = (value: unknown) => boolean;

interface CheckDef {
  check: string;
  format?: string;
  pattern?: RegExp;
  value?: unknown;
  inclusive?: boolean;
  fn?: (value: never) => unknown;
}

interface Def {
  type: string;
  coerce?: boolean;
  checks?: ReadonlyArray<{ _zod: { def: CheckDef } }>;
  innerType?: Node;
  element?: Node;
  shape?: Readonly<Record<string, Node>>;
  catchall?: Node;
  entries?: Readonly<Record<string, unknown>>;
  values?: readonly unknown[];
}

interface Node {
  _zod: { def: Def };
}

class Unsupported extends Error {}

function valueCheck(def: CheckDef): PlainCheck {
  switch (def.check) {
    case 'string_format':
      if (def.format !== 'regex' || !(def.pattern instanceof RegExp)) break;
      return (value) => {
        const pattern = def.pattern as RegExp;
        pattern.lastIndex = 0;
        return pattern.test(value as string);
      };
    case 'number_format':
      if (def.format !== 'safeint') break;
      return (value) => Number.isSafeInteger(value);
    case 'greater_than':
      if (typeof def.value !== 'number') break;
      return def.inclusive
        ? (value) => (value as number) >= (def.value as number)
        : (value) => (value as number) > (def.value as number);
    case 'less_than':
      if (typeof def.value !== 'number') break;
      return def.inclusive
        ? (value) => (value as number) <= (def.value as number)
        : (value) => (value as number) < (def.value as number);
    case 'custom': {
      const fn = def.fn;
      if (typeof fn !== 'function') break;
      // A refinement that answers anything but true (a promise, say) is left to zod.
      return (value) => fn(value as never) === true;
    }
  }
  throw new Unsupported(def.check);
}

function withChecks(def: Def, base: PlainCheck): PlainCheck {
  if (def.coerce) throw new Unsupported('coercion');
  const checks = (def.checks ?? []).map((check) => valueCheck(check._zod.def));
  if (checks.length === 0) return base;
  return (value) => {
    if (!base(value)) return false;
    for (const check of checks) if (!check(value)) return false;
    return true;
  };
}

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && Object.getPrototypeOf(value) === Object.prototype;

// A strict object refuses other keys and a loose one drops them: with no other key both give the value back.
function objectCheck(def: Def): PlainCheck {
  const catchall = def.catchall?._zod.def.type;
  if ((catchall !== undefined && catchall !== 'never') || !def.shape)
    throw new Unsupported('an object with a catch-all');
  const keys = Object.keys(def.shape);
  const optional = Object.values(def.shape).map((node) => node._zod.def.type === 'optional');
  const checks = Object.values(def.shape).map((node) => {
    const inner = node._zod.def;
    if (inner.type !== 'optional') return compileNode(node);
    if (!inner.innerType || inner.checks?.length) throw new Unsupported('an optional key with checks');
    return compileNode(inner.innerType);
  });
  // Runs once per record of a long list: plain loops, no copies.
  return (value) => {
    if (!isPlainObject(value)) return false;
    let count = 0;
    for (const key in value) if (Object.hasOwn(value, key)) count += 1;
    let present = 0;
    for (let index = 0; index < keys.length; index += 1) {
      const key = keys[index] as string;
      if (!Object.hasOwn(value, key)) {
        if (optional[index]) continue;
        return false;
      }
      present += 1;
      if (value[key] === undefined || !(checks[index] as PlainCheck)(value[key])) return false;
    }
    return present === count;
  };
}

function arrayCheck(def: Def): PlainCheck {
  if (!def.element) throw new Unsupported('an array without elements');
  const element = compileNode(def.element);
  return (value) => {
    if (!Array.isArray(value) || Object.getPrototypeOf(value) !== Array.prototype) return false;
    for (let index = 0; index < value.length; index += 1) if (!element(value[index])) return false;
    return true;
  };
}

function enumCheck(def: Def): PlainCheck {
  const values = Object.values(def.entries ?? {});
  if (values.length === 0 || !values.every((entry) => typeof entry === 'string'))
    throw new Unsupported('a non-text enum');
  const allowed = new Set<unknown>(values);
  return (value) => typeof value === 'string' && allowed.has(value);
}

function literalCheck(def: Def): PlainCheck {
  const values = def.values ?? [];
  if (values.length === 0 || !values.every((entry) => typeof entry === 'string' || typeof entry === 'boolean')) {
    throw new Unsupported('a literal other than text or a flag');
  }
  const allowed = new Set<unknown>(values);
  return (value) => allowed.has(value);
}

function compileNode(node: Node): PlainCheck {
  const def = node._zod.def;
  switch (def.type) {
    case 'string':
      return withChecks(def, (value) => typeof value === 'string');
    case 'number':
      return withChecks(def, (value) => typeof value === 'number' && Number.isFinite(value));
    case 'boolean':
      return withChecks(def, (value) => typeof value === 'boolean');
    case 'null':
      return withChecks(def, (value) => value === null);
    case 'enum':
      return withChecks(def, enumCheck(def));
    case 'literal':
      return withChecks(def, literalCheck(def));
    case 'nullable': {
      if (!def.innerType) break;
      const inner = compileNode(def.innerType);
      return withChecks(def, (value) => value === null || inner(value));
    }
    case 'array':
      return withChecks(def, arrayCheck(def));
    case 'object':
      return withChecks(def, objectCheck(def));
  }
  throw new Unsupported(def.type);
}

// The plain check of `schema`, or undefined when the schema holds something it cannot check exactly.
export function compilePlainCheck(schema: z.ZodType): PlainCheck | undefined {
  try {
    return compileNode(schema as unknown as Node);
  } catch (error) {
    if (error instanceof Unsupported) return undefined;
    throw error;
  }
}

const compiled = new WeakMap<z.ZodType, PlainCheck | null>();

// zod's safeParse with the plain check in front: a value that passes it is its own decoded form.
export function safeDecode<S extends z.ZodType>(schema: S, value: unknown): z.ZodSafeParseResult<z.output<S>> {
  let check = compiled.get(schema);
  if (check === undefined) {
    check = compilePlainCheck(schema) ?? null;
    compiled.set(schema, check);
  }
  if (check?.(value)) return { success: true, data: value as z.output<S> };
  return schema.safeParse(value) as z.ZodSafeParseResult<z.output<S>>;
}
