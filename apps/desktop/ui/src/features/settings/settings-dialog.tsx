import { useEffect, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from '@/actions/toast';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Icon } from '@/components/ui/icon';
import { AdvancedTab } from '@/features/settings/advanced-tab';
import { AppearanceTab } from '@/features/settings/appearance-tab';
import { CategoriesTab } from '@/features/settings/categories-tab';
import { DownloadsTab } from '@/features/settings/downloads-tab';
import { ExtensionsTab } from '@/features/settings/extensions-tab';
import { NotificationsTab } from '@/features/settings/notifications-tab';
import { ProxyTab } from '@/features/settings/proxy-tab';
import { categoryFolders, saveSettings } from '@/features/settings/save-settings';
import { useSavedLoginsState } from '@/features/settings/saved-logins-state';
import { SavedLoginsTab } from '@/features/settings/saved-logins-tab';
import { SettingsLoadWarning } from '@/features/settings/settings-load-warning';
import { SettingsTabColumn } from '@/features/settings/settings-tab-column';
import { settingsTabs, type SettingsTabId } from '@/features/settings/settings-tabs';
import type { Category } from '@/lib/categories/category';
import { backendErrorText } from '@/lib/backend-error-text';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useCategoriesStore } from '@/stores/categories-store';
import { useCredentialsStore } from '@/stores/credentials-store';
import { useSettingsStore, type Settings } from '@/stores/settings-store';
import { useUiStore } from '@/stores/ui-store';

interface FilledFrom {
  settings: Settings;
  categories: ReadonlyMap<string, Category>;
}

type Appearance = Pick<Settings, 'theme' | 'language' | 'font'>;
const appearanceOf = ({ theme, language, font }: Settings): Appearance => ({ theme, language, font });
const sameAppearance = (a: Appearance, b: Appearance) =>
  a.theme === b.theme && a.language === b.language && a.font === b.font;

function restoreAppearance(before: Appearance): void {
  const store = useSettingsStore.getState();
  const now = store.settings;
  if (now.theme !== before.theme) store.setTheme(before.theme);
  if (now.language !== before.language || now.font !== before.font)
    store.updateSettings({ language: before.language, font: before.font });
}

// Mounted once and kept: closing hides it, and its tab, login form and working copy wait for the next opening.
export function SettingsDialog({ aboutPanel }: { aboutPanel: ReactNode }) {
  const { t } = useTranslation();
  const open = useUiStore((state) => state.showSettingsDialog);
  const settings = useSettingsStore((state) => state.settings);
  const categories = useCategoriesStore((state) => state.categories);
  // Inside the program nothing may be saved before the stored settings have been read.
  const blocked = useSettingsStore((state) => host().inside && !state.loadSucceeded);
  const [tab, setTab] = useState<SettingsTabId>('downloads');
  const [working, setWorking] = useState(settings);
  const [folders, setFolders] = useState(() => categoryFolders(categories));
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [filledFrom, setFilledFrom] = useState<FilledFrom | null>(null);
  // The theme, language and font apply as they are chosen; Cancel puts back those of the opening.
  const [appearanceAtOpen, setAppearanceAtOpen] = useState<Appearance | null>(null);
  const logins = useSavedLoginsState();

  // On opening, and whenever the stored settings or the categories change while open, the working copy starts
  // again from the store: edits not yet saved are dropped.
  if (open && (filledFrom === null || filledFrom.settings !== settings || filledFrom.categories !== categories)) {
    if (filledFrom === null) setAppearanceAtOpen(appearanceOf(settings));
    setFilledFrom({ settings, categories });
    setWorking(settings);
    setFolders(categoryFolders(categories));
    setDirty(false);
  }
  if (!open && filledFrom !== null) {
    setFilledFrom(null);
    logins.hideAll();
  }
  useEffect(() => {
    if (open) void useCredentialsStore.getState().loadFromBackend();
  }, [open, settings, categories]);

  const edit = (changes: Partial<Settings>) => {
    setWorking((current) => ({ ...current, ...changes }));
    setDirty(true);
  };
  const setFolder = (id: string, folder: string) => {
    setFolders((current) => new Map(current).set(id, folder));
    setDirty(true);
  };

  const cancel = () => {
    if (appearanceAtOpen) restoreAppearance(appearanceAtOpen);
    useUiStore.getState().setShowSettingsDialog(false);
    setTab('downloads');
    setWorking(useSettingsStore.getState().settings);
    setDirty(false);
  };

  // A theme, language or font chosen since the opening is a change to keep, like an edit of the working copy.
  const changed = dirty || (appearanceAtOpen !== null && !sameAppearance(appearanceAtOpen, appearanceOf(settings)));

  const save = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!changed || saving || blocked) return;
    setSaving(true);
    try {
      await saveSettings(working, folders);
      setAppearanceAtOpen(null);
      setDirty(false);
      useUiStore.getState().setShowSettingsDialog(false);
    } catch (error) {
      log.error('Failed to save settings:', errorText(error));
      toast.error(t('toasts.settingsSaveFailed'), { description: backendErrorText(t, errorText(error)) });
    } finally {
      setSaving(false);
    }
  };

  const active = settingsTabs.find((entry) => entry.id === tab) ?? settingsTabs[0];
  const tabProps = { working, edit };
  const content: Record<SettingsTabId, () => ReactNode> = {
    downloads: () => <DownloadsTab {...tabProps} />,
    categories: () => <CategoriesTab folders={folders} setFolder={setFolder} />,
    notifications: () => <NotificationsTab {...tabProps} />,
    appearance: () => <AppearanceTab {...tabProps} />,
    extensions: () => <ExtensionsTab {...tabProps} />,
    proxy: () => <ProxyTab {...tabProps} />,
    'saved-logins': () => <SavedLoginsTab state={logins} />,
    advanced: () => <AdvancedTab {...tabProps} />,
    about: () => aboutPanel,
  };

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : cancel())}>
      <DialogContent
        className="flex h-[80vh] max-w-[calc(100%-2rem)] gap-0 overflow-hidden p-0 sm:max-w-5xl"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          document.querySelector<HTMLElement>('[data-settings-tab][aria-current="page"]')?.focus();
        }}
      >
        <DialogTitle className="sr-only">{t('settings.title')}</DialogTitle>
        <DialogDescription className="sr-only">{t('settings.subtitle')}</DialogDescription>
        <SettingsTabColumn active={tab} onChoose={setTab} />
        <form noValidate className="flex min-w-0 flex-1 flex-col" onSubmit={(event) => void save(event)}>
          <h2 className="border-b px-6 py-4 pe-12 text-lg font-medium">{t(active?.labelKey ?? 'settings.title')}</h2>
          <div className="flex-1 overflow-y-auto px-6 py-4" data-testid="settings-body">
            {blocked ? <SettingsLoadWarning /> : null}
            {content[tab]()}
          </div>
          {tab === 'about' ? null : (
            <DialogFooter className="border-t px-6 py-3" data-testid="settings-footer">
              <Button type="button" variant="outline" onClick={cancel}>
                {t('common.cancel')}
              </Button>
              <Button type="submit" disabled={!changed || saving || blocked}>
                {saving ? (
                  <Icon name="refresh" className="size-4 animate-spin" />
                ) : (
                  <Icon name="save" className="size-4" />
                )}
                {saving ? t('settings.saving') : t('settings.saveChanges')}
              </Button>
            </DialogFooter>
          )}
        </form>
      </DialogContent>
    </Dialog>
  );
}
