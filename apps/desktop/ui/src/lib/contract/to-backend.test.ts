import { writeFileSync, mkdirSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { commandNames, commands, wireArgs, type CommandArgs, type CommandName } from '@/lib/contract/commands';
import { contractFolder } from '@/testing/fixtures';
import { fakeSettings, installFakeHost } from '@/testing/fake-host';

// The arguments of every command as the interface sends them, written to contract/to-backend/ where the back end's
// tests read each through its command's argument reader.

const id = '7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45';
const queueId = '3c9a7e21-5b64-4f0d-8a2e-6d1b9f4c7a30';
const schedule = { enabled: true, start_time: '01:00:00', stop_time: '06:00:00', days: ['mon', 'fri'] };
const credential = {
  id: '0b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f',
  domain: '*.example.com',
  protocol: 'https',
  username: 'ana',
  password: 'secret',
  enabled: true,
  created_at: '2024-05-01T09:30:00Z',
  last_used_at: null,
  notes: null,
};

// The settings the store sends after a successful load: the sixteen back-end keys, nothing of the interface's own.
async function sentSettings(): Promise<CommandArgs<'update_settings'>> {
  vi.resetModules();
  const fake = installFakeHost(window);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  const { useSettingsStore } = await import('@/stores/settings-store');
  await useSettingsStore.getState().loadFromBackend();
  await useSettingsStore.getState().saveToBackend();
  delete window.__CORVANTILE_HOST__;
  return fake.callsOf('update_settings')[0] as CommandArgs<'update_settings'>;
}

async function sentArguments(): Promise<{ [C in CommandName]: CommandArgs<C> }> {
  return {
    add_download: {
      url: 'https://files.example.com/a.iso',
      destination: '/home/ana/Downloads',
      queue_id: queueId,
      category_id: null,
      probed_info: { filename: 'a.iso', size: 4194304 },
      start_later: false,
      cookies: 'sid=1',
    },
    add_downloads_batch: {
      downloads: [
        {
          url: 'https://files.example.com/a.iso',
          probed_info: { final_url: 'https://m.example.net/a.iso', size: 1, filename: 'a.iso' },
        },
        { url: 'https://files.example.com/b.iso', probed_info: null },
      ],
      destination: '/home/ana/Downloads',
      queue_id: queueId,
      category_id: '6f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b',
      start_immediately: true,
    },
    start_media_download: {
      master_url: 'https://media.example.com/m.m3u8',
      protocol: 'hls',
      variant_index: 1,
      filename: 'Talk',
      page_title: 'Talk',
      cookies: null,
      referrer: 'https://media.example.com/',
      start_later: false,
    },
    probe_links: { urls: ['https://files.example.com/a.iso'] },
    get_downloads: {},
    pause_download: { id },
    resume_download: { id },
    cancel_download: { id },
    retry_download: { id },
    update_download: {
      id,
      updates: { speed_limit: null, destination: '/home/ana/ISOs', category_id: null, queue_id: queueId },
    },
    delete_download: { id, delete_file: true },
    clear_all_downloads: {},
    get_queues: {},
    create_queue: {
      name: 'Nightly',
      options: {
        color: '#4f7cff',
        icon: 'moon',
        max_concurrent: 2,
        speed_limit: 1048576,
        schedule,
        post_action: { run_command: 'notify-send done' },
      },
    },
    update_queue: { id: queueId, options: { max_concurrent: 3, schedule: null, post_action: 'shutdown' } },
    delete_queue: { id: queueId },
    start_queue: { id: queueId },
    stop_queue: { id: queueId },
    get_queue_schedules: {},
    get_settings: {},
    get_start_notice: {},
    update_settings: await sentSettings(),
    get_credentials: {},
    add_credential: { credential },
    update_credential: { credential: { ...credential, enabled: false } },
    delete_credential: { id: credential.id },
    export_data: {},
    import_data: { data: '{"downloads": [], "version": 2}' },
    move_download_file: { id, new_destination: '/home/ana/ISOs' },
    show_in_folder: { path: '/home/ana/Downloads/a.iso' },
    open_folder: { path: '/home/ana/Downloads' },
    open_file: { path: '/home/ana/Downloads/a.iso' },
    delete_file_only: { path: '/home/ana/Downloads/a.iso' },
    file_exists: { path: '/home/ana/Downloads/a.iso' },
    execute_post_action: { action: 'run_command', command: 'notify-send done' },
    show_add_download_popup: { url: null },
    get_browser_server_status: {},
    open_devtools: {},
  };
}

describe('arguments the interface sends', () => {
  it('fit every command and are written for the back end to read', async () => {
    const sent = await sentArguments();
    expect(Object.keys(sent).sort()).toEqual([...commandNames].sort());
    expect(Object.keys(sent.update_settings.settings)).toEqual(Object.keys(fakeSettings));
    mkdirSync(`${contractFolder}to-backend`, { recursive: true });
    for (const name of commandNames) {
      const args = sent[name];
      expect(commands[name].args.safeParse(args).error).toBeUndefined();
      writeFileSync(`${contractFolder}to-backend/${name}.json`, `${JSON.stringify(wireArgs(name, args), null, 2)}\n`);
    }
  });
});
