import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { Separator } from '@/components/ui/separator';
import { Section, SwitchRow } from '@/features/settings/setting-controls';
import type { WorkingCopyProps } from '@/features/settings/tab-props';
import type { Theme } from '@/lib/contract/records';
import { fonts, languages } from '@/i18n/languages';
import { useSettingsStore } from '@/stores/settings-store';
import { cn } from '@/utils/class-names';

const themes: readonly [Theme, IconName, string][] = [
  ['light', 'sun', 'settings.themeLight'],
  ['dark', 'moon', 'settings.themeDark'],
  ['system', 'desktop-computer', 'settings.themeSystem'],
];

// The entry of the drop-downs that follows the device or the language.
const automatic = 'auto';

// Theme, language and font act at once: the working copy takes them and the store saves them.
export function AppearanceTab({ working, edit }: WorkingCopyProps) {
  const { t } = useTranslation();
  const store = useSettingsStore.getState;
  return (
    <div className="grid gap-6">
      <Section title={t('settings.theme')}>
        <div className="grid grid-cols-3 gap-2">
          {themes.map(([theme, icon, label]) => (
            <button
              key={theme}
              type="button"
              aria-pressed={working.theme === theme}
              onClick={() => {
                edit({ theme });
                store().setTheme(theme);
              }}
              className={cn(
                'flex flex-col items-center gap-2 rounded-md border p-3 text-sm focus-visible:ring-2 focus-visible:ring-primary-700 focus-visible:outline-none',
                working.theme === theme ? 'border-primary-500 bg-primary-50 dark:bg-dark-750' : 'hover:bg-accent',
              )}
            >
              <Icon name={icon} className="size-5" />
              {t(label)}
            </button>
          ))}
        </div>
      </Section>
      <Separator />
      <Section title={t('settings.language')} description={t('settings.languageHint')}>
        <Select
          value={working.language || automatic}
          onValueChange={(value) => {
            const language = value === automatic ? '' : value;
            edit({ language });
            store().updateSettings({ language });
          }}
        >
          <SelectTrigger id="settings-language" aria-label={t('settings.language')}>
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            <SelectItem value={automatic}>{t('shell.themeSystem')}</SelectItem>
            {languages.map((language) => (
              <SelectItem key={language.code} value={language.code}>
                {language.nativeName === language.name ? language.name : `${language.nativeName} (${language.name})`}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </Section>
      <Section title={t('settings.font')} description={t('settings.fontHint')}>
        <Select
          value={working.font ?? automatic}
          onValueChange={(value) => {
            const font = value === automatic ? null : value;
            edit({ font });
            store().updateSettings({ font });
          }}
        >
          <SelectTrigger id="settings-font" aria-label={t('settings.font')}>
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            <SelectItem value={automatic}>{t('settings.fontAuto')}</SelectItem>
            {fonts.map((font) => (
              <SelectItem key={font.key} value={font.key} style={{ fontFamily: font.stack }}>
                {font.label}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </Section>
      <Separator />
      <Section title={t('settings.system')}>
        <SwitchRow
          id="settings-minimize-to-tray"
          label={t('settings.minimizeToTray.label')}
          hint={t('settings.minimizeToTray.hint')}
          checked={working.minimize_to_tray}
          onChange={(checked) => edit({ minimize_to_tray: checked })}
        />
        <SwitchRow
          id="settings-start-on-boot"
          label={t('settings.startOnBoot.label')}
          hint={t('settings.startOnBoot.hint')}
          checked={working.start_on_boot}
          onChange={(checked) => edit({ start_on_boot: checked })}
        />
      </Section>
    </div>
  );
}
