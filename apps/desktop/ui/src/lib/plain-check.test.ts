import { describe, expect, it } from 'vitest';
import { z } from '@/lib/zod';
import { commands } from '@/lib/contract/commands';
import { ContractError, decode } from '@/lib/contract/decode';
import { events } from '@/lib/contract/events';
import { download, queue } from '@/lib/contract/records';
import { compilePlainCheck, safeDecode } from '@/lib/plain-check';
import { fakeDefaultQueue } from '@/testing/fake-host';

const record = {
  id: '7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45',
  url: 'https://files.example.com/a.iso',
  final_url: null,
  filename: 'a.iso',
  destination: '/home/tester/Downloads',
  size: 1_073_741_824,
  downloaded: 4096,
  status: 'downloading',
  segments: [{ index: 0, start: 0, end: 2 ** 64 - 1, downloaded: 0, complete: false }],
  queue_id: '00000000-0000-0000-0000-000000000000',
  category_id: null,
  color: null,
  error: null,
  speed_limit: null,
  created_at: '2024-05-01T09:30:00.250Z',
  completed_at: null,
  retry_count: 0,
  cookies: null,
};
const segment = record.segments[0];

// Each field of a download with values on both sides of its rule; the segment's fields ride in its list.
const variants: Record<string, unknown[]> = {
  id: ['7D2B5C1E-4A8F-4E2B-9C3D-1F0A6B8E2D45', '7d2b5c1e4a8f4e2b9c3d1f0a6b8e2d45', `${record.id}\n`, null, 7],
  url: ['', 'not a link', null, 1, ['https://a.example']],
  final_url: ['https://b.example/a.iso', '', undefined, 0],
  size: [null, 0, -0, 2 ** 53 - 1, 2 ** 53, -1, 1.5, Number.NaN, Number.POSITIVE_INFINITY, '1024'],
  downloaded: [0, 2 ** 53, -1, 0.5, null],
  status: ['pending', 'deleted', 'Downloading', 'unknown', '', null],
  segments: [[], [segment, segment], {}, null, [undefined], [{ ...segment, end: 2 ** 64 }], [{ ...segment, end: 1.5 }]],
  queue_id: [record.id, 'default', null],
  created_at: ['2024-05-01T09:30:00Z', '2024-05-01 09:30:00Z', '2024-05-01T09:30:00+02:00', '2024-05-01T09:30:00.Z', 0],
  completed_at: ['2024-05-02T10:00:00Z', 'yesterday', false],
  retry_count: [3, -1, 2.5, Number.MAX_SAFE_INTEGER + 2],
  cookies: ['sid=1', null, 42],
  color: ['#49ab84', 0],
  speed_limit: [0, 65_536, null, -1],
};
const segmentVariants: Record<string, unknown[]> = {
  index: [3, -1, 0.5, null],
  start: [0, 2 ** 64 - 1, -1, 1.5, Number.NaN],
  downloaded: [2 ** 53, 2 ** 54, -0],
  complete: [true, 0, 'false', null],
};

const cases: Array<[string, unknown]> = [
  ['the record', record],
  ...Object.entries(variants).flatMap(([key, values]) =>
    values.map((value): [string, unknown] => [`${key} = ${String(value)}`, { ...record, [key]: value }]),
  ),
  ...Object.entries(segmentVariants).flatMap(([key, values]) =>
    values.map((value): [string, unknown] => [
      `segment ${key} = ${String(value)}`,
      { ...record, segments: [{ ...segment, [key]: value }] },
    ]),
  ),
  ['a missing key', Object.fromEntries(Object.entries(record).filter(([key]) => key !== 'color'))],
  ['an extra key', { ...record, speed: 0 }],
  ['an extra key in a segment', { ...record, segments: [{ ...segment, extra: 1 }] }],
  ['an own __proto__ key', JSON.parse(`{"__proto__": 1, ${JSON.stringify(record).slice(1)}`) as unknown],
  ['null', null],
  ['a list', [record]],
];

describe('the plain check of a download', () => {
  const check = compilePlainCheck(download);
  it.each(cases)('%s: passes exactly when zod accepts, and zod then gives the value back unchanged', (_name, value) => {
    const decoded = download.safeParse(value);
    expect(check?.(value)).toBe(decoded.success);
    if (decoded.success) expect(decoded.data).toEqual(value);
  });

  it('leaves to zod what only looks like a record: no prototype, inherited keys', () => {
    const bare = Object.assign(Object.create(null) as object, record);
    const inherited = Object.assign(Object.create({ inherited: true }) as object, record);
    for (const value of [bare, inherited]) expect(check?.(value)).toBe(false);
  });
});

describe('the plain check of a progress event', () => {
  const schema = events['download-progress'];
  const progress = {
    type: 'DownloadProgress',
    payload: { id: record.id, downloaded: 65_536, total: null, speed: 1.5, eta: 12 },
  };
  const check = compilePlainCheck(schema);
  it.each([
    ['the event', progress],
    ['another type', { ...progress, type: 'SegmentProgress' }],
    ['a negative speed', { ...progress, payload: { ...progress.payload, speed: -1 } }],
    ['a fractional time left', { ...progress, payload: { ...progress.payload, eta: 0.5 } }],
    ['no payload', { type: 'DownloadProgress' }],
  ])('%s: passes exactly when zod accepts', (_name, value) => {
    expect(check?.(value)).toBe(schema.safeParse(value).success);
  });
});

describe('the plain check of a loose object with an optional key, as the stored cache is read', () => {
  const stored = z.object({ ...download.shape, cookies: z.string().nullable().optional() });
  const check = compilePlainCheck(stored);
  const { cookies: _cookies, ...lean } = record;
  it.each([
    ['a lean record', lean],
    ['with cookies', { ...lean, cookies: 'sid=1' }],
    ['with no cookies', { ...lean, cookies: null }],
    ['with cookies of another type', { ...lean, cookies: 1 }],
    ['without its size', Object.fromEntries(Object.entries(lean).filter(([key]) => key !== 'size'))],
    ['with a bad status', { ...lean, status: 'gone' }],
  ])('%s: passes exactly when zod accepts, and zod then gives the value back unchanged', (_name, value) => {
    const decoded = stored.safeParse(value);
    expect(check?.(value)).toBe(decoded.success);
    if (decoded.success) expect(decoded.data).toEqual(value);
  });

  it('leaves to zod a key it does not name, which zod drops, and an optional key present as undefined', () => {
    for (const value of [
      { ...lean, speed: 0 },
      { ...lean, cookies: undefined },
    ]) {
      expect(check?.(value)).toBe(false);
      expect(stored.safeParse(value).success).toBe(true);
    }
  });
});

describe('schemas without a plain check', () => {
  it.each([
    ['a transform', queue],
    ['a catch-all', z.object({ a: z.string() }).catchall(z.number())],
    ['a loose object that keeps other keys', z.looseObject({ a: z.string() })],
    ['an optional key with a default', z.strictObject({ a: z.string().optional().default('x') })],
    ['a length check', z.string().min(2)],
    ['a default', z.string().default('x')],
    ['coercion', z.coerce.number()],
  ])('%s is left to zod', (_name, schema) => {
    expect(compilePlainCheck(schema)).toBeUndefined();
  });

  it("include the contract's queue list, whose finishing action is converted, but not its download list", () => {
    expect(compilePlainCheck(commands.get_downloads.answer)).toBeDefined();
    expect(compilePlainCheck(commands.get_queues.answer)).toBeUndefined();
  });
});

describe('decoding with the plain check', () => {
  it('answers as zod does, success or failure', () => {
    const good = safeDecode(download, record);
    expect(good).toEqual({ success: true, data: record });
    const bad = safeDecode(download, { ...record, size: -1 });
    expect(bad.success).toBe(false);
    expect(bad.error?.issues[0]?.path).toEqual(['size']);
  });

  const list = commands.get_downloads.answer;

  it('gives a passing list back as it is and names the first failing path of any other', () => {
    const good = [record, { ...record, id: '11111111-1111-4111-8111-111111111111', status: 'paused' }];
    expect(decode(list, good, 'answer of get_downloads')).toBe(good);
    const bad = [...good, { ...record, queue_id: 'default' }];
    expect(() => decode(list, bad, 'answer of get_downloads')).toThrow(
      new ContractError('answer of get_downloads', '[2].queue_id', 'expected a lower-case UUID'),
    );
  });

  it('still transforms what has a transform', () => {
    const wire = { ...fakeDefaultQueue, post_action: { runcommand: 'backup.sh' } };
    expect(decode(queue, wire, 'a queue').post_action).toEqual({ run_command: 'backup.sh' });
  });
});
