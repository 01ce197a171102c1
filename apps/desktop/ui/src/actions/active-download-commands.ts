import { runStatusChange, type StatusChangeName } from '@/actions/status-change';
import { useDownloadsStore } from '@/stores/downloads-store';

// The buttons of an entry in the sidebar's list of running downloads, which knows its download by id.
export async function changeActiveDownload(id: string, change: StatusChangeName): Promise<void> {
  const download = useDownloadsStore.getState().downloads.get(id);
  if (download) await runStatusChange([download], change, 'each');
}
