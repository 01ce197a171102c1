import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { changeActiveDownload } from '@/actions/active-download-commands';
import { FileName } from '@/components/ui/file-name';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { Progress } from '@/components/ui/progress';
import { selectActiveIds } from '@/features/sidebar/active-selectors';
import { SectionHeader } from '@/features/sidebar/section-header';
import { useGrowingCount } from '@/features/sidebar/use-growing-count';
import { shownFileName } from '@/lib/stream-names';
import { selectRecord } from '@/stores/downloads-selectors';
import { useDownloadsStore } from '@/stores/downloads-store';
import { formatSpeed } from '@/utils/format';
import { Tooltip } from '@/components/ui/tooltip';

function EntryButton({ icon, label, onClick }: { icon: IconName; label: string; onClick(): void }) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        aria-label={label}
        onClick={onClick}
        className="flex size-5 items-center justify-center rounded text-dark-500 opacity-0 group-hover:opacity-100 focus-visible:opacity-100 hover:bg-dark-100 dark:hover:bg-dark-700"
      >
        <Icon name={icon} className="size-3.5" />
      </button>
    </Tooltip>
  );
}

function SidebarActiveItem({ id }: { id: string }) {
  const { t } = useTranslation();
  const entry = useDownloadsStore(
    useShallow((state) => {
      const record = selectRecord(state, id);
      return {
        filename: record ? shownFileName(record) : '',
        downloaded: record?.downloaded ?? 0,
        size: record?.size ?? null,
        speed: record?.speed ?? 0,
      };
    }),
  );
  const percent = entry.size ? (entry.downloaded / entry.size) * 100 : 0;
  return (
    <li
      className="group rounded-md border border-dark-200 px-2 py-1.5 dark:border-dark-700"
      data-testid="active-download"
    >
      <div className="flex items-center gap-1">
        <FileName name={entry.filename} title={entry.filename} className="min-w-0 flex-1 truncate text-xs" />
        <EntryButton icon="pause" label={t('common.pause')} onClick={() => void changeActiveDownload(id, 'pause')} />
        <EntryButton icon="x" label={t('common.cancel')} onClick={() => void changeActiveDownload(id, 'cancel')} />
      </div>
      <Progress value={percent} className="my-1 h-1" />
      <div className="flex justify-between text-[10px] text-dark-500 tabular-nums" dir="ltr">
        <span>{Math.round(percent)}%</span>
        <span>{formatSpeed(entry.speed)}</span>
      </div>
    </li>
  );
}

const activeEntriesPerStep = 30;

// The downloads that are downloading; the section is not drawn when there are none. A pause, a cancel or the end
// takes a download out of it. Thousands of entries are drawn as the user scrolls to them.
export function SidebarActiveList() {
  const { t } = useTranslation();
  const ids = useDownloadsStore(selectActiveIds);
  const [expanded, setExpanded] = useState(true);
  const [animated, setAnimated] = useState(false);
  const { count, markerRef } = useGrowingCount(ids.length, activeEntriesPerStep);
  if (ids.length === 0) return null;
  return (
    <section className="flex flex-col gap-1">
      <SectionHeader
        title={t('sidebar.active')}
        count={ids.length}
        expanded={expanded}
        onToggle={() => {
          setAnimated(true);
          setExpanded(!expanded);
        }}
      />
      <div
        className={animated ? 'grid transition-[grid-template-rows,opacity] duration-200' : 'grid'}
        style={{ gridTemplateRows: expanded ? '1fr' : '0fr', opacity: expanded ? 1 : 0 }}
        aria-hidden={!expanded}
      >
        <ul className="flex min-h-0 flex-col gap-1 overflow-hidden">
          {ids.slice(0, count).map((id) => (
            <SidebarActiveItem key={id} id={id} />
          ))}
          {count < ids.length ? <li ref={markerRef} aria-hidden className="h-px shrink-0" /> : null}
        </ul>
      </div>
    </section>
  );
}
