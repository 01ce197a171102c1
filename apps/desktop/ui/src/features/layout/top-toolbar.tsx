import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ChoicePicker } from '@/features/layout/choice-picker';
import { RoundButton } from '@/features/layout/round-button';
import { AddMenu, PauseMenu, RemoveMenu, StartMenu, ToolsMenu } from '@/features/layout/toolbar-menus';
import { useLabelRoom } from '@/features/layout/use-label-room';
import { useToolbarFacts } from '@/features/layout/use-toolbar-facts';
import { ToolButton } from '@/components/ui/tool-button';
import { Icon } from '@/components/ui/icon';
import { Tooltip } from '@/components/ui/tooltip';
import { detectLanguage, languages } from '@/i18n/languages';
import type { Theme } from '@/lib/contract/records';
import { useSettingsStore } from '@/stores/settings-store';
import { useUpdateStore } from '@/stores/update-store';
import { useUiStore } from '@/stores/ui-store';

const themes = ['system', 'light', 'dark'] as const;
const themeKeys = { system: 'shell.themeSystem', light: 'shell.themeLight', dark: 'shell.themeDark' } as const;

function usePageIsDark(): boolean {
  // The theme hook of the root sets the class; reading the setting makes this render follow it.
  useSettingsStore((state) => state.settings.theme);
  return document.documentElement.classList.contains('dark');
}

// The bar over the download area: the sidebar toggle, the bulk menus, and the appearance, language and settings
// buttons. Empty parts of it move the window in the desktop program.
export function TopToolbar() {
  const { t } = useTranslation();
  const facts = useToolbarFacts();
  const sidebarCollapsed = useUiStore((state) => state.sidebarCollapsed);
  const theme = useSettingsStore((state) => state.settings.theme);
  const language = useSettingsStore((state) => state.settings.language) || detectLanguage();
  const updateReady = useUpdateStore((state) => state.status === 'ready');
  const dark = usePageIsDark();
  const [appearanceOpen, setAppearanceOpen] = useState(false);
  const [languageOpen, setLanguageOpen] = useState(false);
  const sidebarLabel = sidebarCollapsed ? t('shell.expandSidebar') : t('shell.collapseSidebar');
  // The tool buttons drop their visible labels when the window is too narrow for them in this language.
  const [tools, compact] = useLabelRoom(language);

  return (
    <nav
      className="group/toolbar border-b border-border print:hidden"
      data-compact={compact}
      aria-label={t('shell.toolbar')}
    >
      <div data-window-drag-region className="flex h-16 items-center px-4 sm:px-6">
        <div ref={tools} data-window-drag-region className="flex min-w-0 flex-1 items-center gap-1">
          <Tooltip label={sidebarLabel}>
            <button
              type="button"
              aria-pressed={!sidebarCollapsed}
              onClick={() => useUiStore.getState().toggleSidebar()}
              className="inline-flex items-center rounded-md p-2 text-dark-600 hover:bg-dark-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary-600 dark:text-dark-300 dark:hover:bg-dark-750"
            >
              <Icon name="menu" className="size-6" strokeWidth={1.5} />
              <span className="sr-only">{sidebarLabel}</span>
            </button>
          </Tooltip>
          <AddMenu />
          <StartMenu facts={facts} />
          <PauseMenu facts={facts} />
          <RemoveMenu facts={facts} />
          <ToolButton
            icon="view-list"
            label={t('menu.queues')}
            onClick={() => useUiStore.getState().setShowQueueManagerDialog(true)}
          />
          <ToolsMenu />
        </div>
        <div className="ms-6 flex items-center gap-1">
          <RoundButton
            icon={dark ? 'moon' : 'sun'}
            label={t('shell.appearance')}
            onClick={() => setAppearanceOpen(true)}
          />
          <RoundButton icon="translate" label={t('shell.language')} onClick={() => setLanguageOpen(true)} />
          <RoundButton
            icon="cog"
            label={t('shell.settings')}
            onClick={() => useUiStore.getState().setShowSettingsDialog(true)}
          >
            {updateReady && (
              <span className="absolute end-1 top-1 size-2.5 rounded-full bg-primary-600 ring-2 ring-background">
                <span className="sr-only">{t('update.badge')}</span>
              </span>
            )}
          </RoundButton>
        </div>
      </div>
      <ChoicePicker
        title={t('shell.appearance')}
        open={appearanceOpen}
        onOpenChange={setAppearanceOpen}
        choices={themes.map((value) => ({ value, label: t(themeKeys[value]) }))}
        current={theme}
        onChoose={(value) => useSettingsStore.getState().setTheme(value as Theme)}
      />
      <ChoicePicker
        title={t('shell.language')}
        open={languageOpen}
        onOpenChange={setLanguageOpen}
        choices={languages.map((entry) => ({
          value: entry.code,
          label: entry.nativeName,
          lang: entry.code,
          dir: entry.direction,
        }))}
        current={language}
        onChoose={(value) => useSettingsStore.getState().updateSettings({ language: value })}
      />
    </nav>
  );
}
