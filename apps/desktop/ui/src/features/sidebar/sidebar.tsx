import { applicationIconUrl } from 'virtual:application-icon';
import { SidebarActiveList } from '@/features/sidebar/sidebar-active-list';
import { SidebarCategoryList } from '@/features/sidebar/sidebar-category-list';
import { SidebarNetwork } from '@/features/sidebar/sidebar-network';
import { SidebarQueueList } from '@/features/sidebar/sidebar-queue-list';
import { useUiStore } from '@/stores/ui-store';
import { cn } from '@/utils/class-names';

// The window's start column: queues, running downloads, categories and the total speed. Collapsed ("mini"), it
// shows the queue and category rows as icons.
export function Sidebar() {
  const mini = useUiStore((state) => state.sidebarCollapsed);
  return (
    <aside
      className={cn(
        'flex h-full shrink-0 flex-col border-e border-dark-200 bg-white transition-[width] duration-300 print:hidden dark:border-dark-700 dark:bg-dark-900',
        mini ? 'w-16' : 'w-56',
      )}
    >
      <header className="flex h-16 shrink-0 items-center justify-center gap-2 px-4">
        {mini ? (
          <img src={applicationIconUrl} alt="Corvantile Downloader" draggable={false} className="size-9" />
        ) : (
          <>
            <img src={applicationIconUrl} alt="Corvantile" draggable={false} className="max-h-10 w-auto" />
            <span aria-hidden className="flex-1 text-lg font-semibold text-dark-800 dark:text-dark-100">
              Corvantile
            </span>
          </>
        )}
      </header>
      <nav className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-2 pt-4 pb-4 [scrollbar-width:none]">
        <SidebarQueueList mini={mini} />
        {mini ? null : <SidebarActiveList />}
        <SidebarCategoryList mini={mini} />
      </nav>
      <SidebarNetwork mini={mini} />
    </aside>
  );
}
