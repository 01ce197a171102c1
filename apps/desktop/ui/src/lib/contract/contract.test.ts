import { describe, expect, it } from 'vitest';
import { commandFailure, commandNames, commands, type CommandName } from '@/lib/contract/commands';
import { ContractError, decode } from '@/lib/contract/decode';
import { eventNames, events, type EventName } from '@/lib/contract/events';
import { postActionFromWire, postActionToWire, type PostAction } from '@/lib/contract/post-action';
import { backendSettings, download, probeResult, queue, siteCredential } from '@/lib/contract/records';
import { readFixtures } from '@/testing/fixtures';

const commandFixtures = readFixtures('from-backend/commands');
const eventFixtures = readFixtures('from-backend/events');
const recordFixtures = readFixtures('from-backend/records');

function commandOf(fixture: string): { name: string; kind: string } {
  const [name = '', kind = ''] = fixture.split('.');
  return { name, kind: kind.replace(/-\d+$/, '') };
}

describe('what the back end sends decodes strictly', () => {
  it.each([...commandFixtures].filter(([name]) => commandOf(name).kind === 'answer'))('answer %s', (fixture, value) => {
    const { name } = commandOf(fixture);
    expect(commandNames).toContain(name);
    expect(() => decode(commands[name as CommandName].answer, value, name)).not.toThrow();
  });

  it.each([...commandFixtures].filter(([name]) => commandOf(name).kind === 'error'))(
    'failure %s',
    (_fixture, value) => {
      expect(decode(commandFailure, value, 'failure')).toEqual(expect.any(String));
    },
  );

  it.each([...eventFixtures])('event %s', (fixture, value) => {
    const name = eventNames.find((event) => fixture === event || fixture.startsWith(`${event}-`));
    expect(name).toBeDefined();
    expect(() => decode(events[name as EventName], value, fixture)).not.toThrow();
  });

  it('has a fixture for every command and every event', () => {
    const covered = new Set([...commandFixtures.keys()].map((fixture) => commandOf(fixture).name));
    expect(commandNames.filter((name) => !covered.has(name))).toEqual([]);
    const seen = (event: string) => [...eventFixtures.keys()].some((f) => f === event || f.startsWith(`${event}-`));
    expect(eventNames.filter((event) => !seen(event))).toEqual([]);
  });

  it('decodes the records of the corners: a segment of unknown size, a command action, every setting set', () => {
    const unknownSize = decode(download, recordFixtures.get('download-unknown-size'), 'download');
    expect(unknownSize.segments[0]?.end).toBe(2 ** 64);
    expect(decode(queue, recordFixtures.get('queue-run-command'), 'queue').post_action).toEqual({
      run_command: 'notify-send done',
    });
    expect(decode(backendSettings, recordFixtures.get('settings-full'), 'settings').proxy.password).toBe('hunter2');
    expect(() => decode(probeResult, recordFixtures.get('probe-result'), 'probe')).not.toThrow();
    expect(() => decode(siteCredential, recordFixtures.get('credential-used'), 'credential')).not.toThrow();
  });
});

describe('a payload of another form is refused with the failing path', () => {
  const base = commandFixtures.get('add_download.answer') as Record<string, unknown>;
  const progress = eventFixtures.get('download-progress') as { payload: Record<string, unknown> };
  it.each<[string, unknown, unknown, string]>([
    ['a missing key', download, { ...base, cookies: undefined }, 'cookies'],
    ['an unknown key', download, { ...base, speed: 5 }, ''],
    ['an unknown status', download, { ...base, status: 'running' }, 'status'],
    ['a fractional byte count', download, { ...base, downloaded: 1.5 }, 'downloaded'],
    [
      'a nested segment of the wrong type',
      download,
      { ...base, segments: [{ index: 0, start: 0, end: '9', downloaded: 0, complete: false }] },
      'segments[0].end',
    ],
    ['an upper-case identifier', download, { ...base, id: base.id?.toString().toUpperCase() }, 'id'],
    [
      'a command action in the held form',
      queue,
      { ...(commandFixtures.get('get_queues.answer') as object[])[0], post_action: { run_command: 'x' } },
      'post_action',
    ],
    ['another event variant', events['download-progress'], { ...progress, type: 'DownloadStatusChanged' }, 'type'],
    [
      'a progress without its id',
      events['download-progress'],
      { ...progress, payload: { ...progress.payload, id: undefined } },
      'payload.id',
    ],
  ])('%s', (_case, schema, value, path) => {
    let error: unknown;
    try {
      decode(schema as typeof download, value, 'test');
    } catch (caught) {
      error = caught;
    }
    expect(error).toBeInstanceOf(ContractError);
    expect((error as ContractError).path).toBe(path);
    expect((error as ContractError).message).toContain('test:');
  });
});

describe('finishing actions', () => {
  it.each<[PostAction, unknown]>([
    ['none', 'none'],
    ['shutdown', 'shutdown'],
    ['notify', 'notify'],
    [{ run_command: 'sh -c "echo done"' }, { runcommand: 'sh -c "echo done"' }],
    [{ run_command: '' }, { runcommand: '' }],
  ])('%j travels as %j and comes back whole', (held, wire) => {
    expect(postActionToWire(held)).toEqual(wire);
    expect(postActionFromWire(postActionToWire(held))).toEqual(held);
  });
});
