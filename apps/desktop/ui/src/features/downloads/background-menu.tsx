import { useEffect, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { intakePastedUrls } from '@/actions/intake-urls';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { placeMenu } from '@/features/downloads/list-geometry';
import { errorText, log } from '@/lib/log';
import { useUiStore } from '@/stores/ui-store';
import { extractUrls } from '@/utils/extract-urls';

interface MenuEntry {
  labelKey: string;
  icon: IconName;
  shortcut?: string;
  run(): void;
}

async function pasteLinks(): Promise<void> {
  try {
    intakePastedUrls(extractUrls(await navigator.clipboard.readText()));
  } catch (error) {
    log.error('Clipboard read failed:', errorText(error));
  }
}

const ui = () => useUiStore.getState();

// The main area's own menu; null is a separator (it takes a row's height like an item).
const entries: Array<MenuEntry | null> = [
  { labelKey: 'welcome.addDownload', icon: 'plus', shortcut: 'Ctrl+N', run: () => ui().setShowNewDownloadDialog(true) },
  {
    labelKey: 'contextMenu.batchImport',
    icon: 'inbox-in',
    shortcut: 'Ctrl+Shift+I',
    run: () => ui().setShowBatchImportDialog(true),
  },
  { labelKey: 'contextMenu.pasteLinks', icon: 'clipboard', shortcut: 'Ctrl+V', run: () => void pasteLinks() },
  null,
  { labelKey: 'contextMenu.newQueue', icon: 'folder-add', run: () => ui().setShowQueueManagerDialog(true) },
  null,
  { labelKey: 'settings.title', icon: 'cog', shortcut: 'Ctrl+,', run: () => ui().setShowSettingsDialog(true) },
];

// Elements whose right click is theirs: menu triggers, stateful widgets and their items, controls.
const ownMenu =
  '[data-state], [role="option"], [role="menuitem"], button, a, input, textarea, [role="button"], [role="listbox"], [data-download-item]';

export function useBackgroundMenu() {
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  useEffect(() => {
    if (!place) return;
    const close = () => setPlace(null);
    const onPress = (event: Event) => {
      if (event.target instanceof Element && event.target.closest('[data-background-menu]')) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && close();
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('scroll', close, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [place]);

  const onContextMenu = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target || target.closest(ownMenu) || !target.closest('[data-global-context-area]')) {
      setPlace(null);
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    setPlace(placeMenu(event.clientX, event.clientY, entries.length, window.innerWidth, window.innerHeight));
  };

  return { onContextMenu, menu: place ? <BackgroundMenu place={place} onClose={() => setPlace(null)} /> : null };
}

function BackgroundMenu({ place, onClose }: { place: { left: number; top: number }; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <div
      role="menu"
      data-background-menu
      className="animate-menu fixed z-[200] min-w-[180px] rounded-md border bg-popover py-1 text-popover-foreground shadow-md"
      style={{ left: place.left, top: place.top }}
    >
      {entries.map((entry, position) =>
        entry === null ? (
          <div key={position} role="separator" className="my-1 h-px bg-border" />
        ) : (
          <button
            key={position}
            type="button"
            role="menuitem"
            className="flex w-full items-center gap-2 px-3 py-1.5 text-start text-sm hover:bg-accent"
            onClick={() => {
              entry.run();
              onClose();
            }}
          >
            <Icon name={entry.icon} className="size-4" />
            <span className="flex-1">{t(entry.labelKey)}</span>
            {entry.shortcut ? <span className="text-xs text-muted-foreground">{entry.shortcut}</span> : null}
          </button>
        ),
      )}
    </div>
  );
}
