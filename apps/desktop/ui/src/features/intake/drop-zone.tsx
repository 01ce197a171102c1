import type { DragEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useDropOverlay } from '@/features/intake/use-drop-overlay';
import { Icon } from '@/components/ui/icon';
import { cn } from '@/utils/class-names';

// The overlay that invites a drop of links from another program over the whole window.
export function DropZone({ onDrop }: { onDrop: (urls: string[]) => void }) {
  const { t } = useTranslation();
  const shown = useDropOverlay(onDrop);
  const takeOver = (event: DragEvent) => {
    event.preventDefault();
    event.stopPropagation();
  };
  return (
    <div
      data-testid="drop-overlay"
      aria-hidden={!shown}
      onDragOver={takeOver}
      className={cn(
        'fixed inset-4 z-[100] flex cursor-copy items-center justify-center rounded-2xl border-2 border-dashed border-primary-600 bg-background/80 backdrop-blur-sm transition-[opacity,visibility] duration-200',
        shown ? 'visible opacity-100' : 'pointer-events-none invisible opacity-0',
      )}
    >
      <div className="pointer-events-none flex flex-col items-center gap-2 text-center">
        <Icon name="download" className="size-12 text-primary-600" />
        <p className="text-xl font-medium">{t('dropZone.title')}</p>
        <p className="text-sm text-dark-500 dark:text-dark-400">{t('dropZone.subtitle')}</p>
        <div className="mt-2 flex gap-8 text-sm text-dark-600 dark:text-dark-300">
          <span className="flex items-center gap-2">
            <Icon name="link" className="size-4" />
            {t('dropZone.browserLinks')}
          </span>
          <span className="flex items-center gap-2">
            <Icon name="download" className="size-4" />
            {t('dropZone.directFiles')}
          </span>
        </div>
      </div>
    </div>
  );
}
