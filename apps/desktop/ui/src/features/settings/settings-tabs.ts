import type { IconName } from '@/components/ui/icon-table';

export type SettingsTabId =
  | 'downloads'
  | 'categories'
  | 'notifications'
  | 'appearance'
  | 'extensions'
  | 'proxy'
  | 'saved-logins'
  | 'advanced'
  | 'about';

export interface SettingsTab {
  id: SettingsTabId;
  icon: IconName;
  labelKey: string;
}

// The tab column's groups, top to bottom, a rule between groups.
export const settingsTabGroups: readonly (readonly SettingsTab[])[] = [
  [
    { id: 'downloads', icon: 'download', labelKey: 'settings.tabs.downloads' },
    { id: 'categories', icon: 'tag', labelKey: 'settings.tabs.categories' },
    { id: 'notifications', icon: 'bell', labelKey: 'settings.tabs.notifications' },
  ],
  [
    { id: 'appearance', icon: 'color-swatch', labelKey: 'settings.tabs.appearance' },
    { id: 'extensions', icon: 'puzzle', labelKey: 'settings.tabs.extensions' },
    { id: 'proxy', icon: 'globe-alt', labelKey: 'settings.tabs.proxy' },
    { id: 'saved-logins', icon: 'key', labelKey: 'settings.tabs.savedLogins' },
  ],
  [
    { id: 'advanced', icon: 'cog', labelKey: 'settings.tabs.advanced' },
    { id: 'about', icon: 'information-circle', labelKey: 'shell.about' },
  ],
];

export const settingsTabs = settingsTabGroups.flat();
