import { describe, expect, it } from 'vitest';
import { defaultSettings } from '@/stores/settings-store';
import { fakeSettings } from '@/testing/fake-host';
import { readFixtures } from '@/testing/fixtures';

// The back end's own defaults, as its get_settings answers them on a fresh data folder (written by its tests).
const backendDefaults = readFixtures('from-backend/commands').get('get_settings.answer') as Record<string, unknown>;
const backendHome = '/home/ana';

// The interface keeps the download folder under "~" until it learns the home folder.
function withHome(settings: Record<string, unknown>, home: string): Record<string, unknown> {
  const path = settings.default_download_path as string;
  return { ...settings, default_download_path: path.replace(/^~|^\/home\/[^/]+/, home) };
}

describe("the interface's copies of the default settings are the back end's", () => {
  it("the store's defaults hold the back end's for every member they share", () => {
    const shared = Object.fromEntries(Object.entries(backendDefaults).filter(([key]) => key in defaultSettings));
    const ours = Object.fromEntries(
      Object.keys(shared).map((key) => [key, defaultSettings[key as keyof typeof defaultSettings]]),
    );
    expect(withHome(ours, backendHome)).toEqual(shared);
    // Only the proxy waits for the back end's answer.
    expect(Object.keys(backendDefaults).filter((key) => !(key in defaultSettings))).toEqual(['proxy']);
  });

  it("the fake back end answers the back end's defaults", () => {
    expect(withHome(fakeSettings, backendHome)).toEqual(backendDefaults);
  });
});
