import type { DownloadStatus } from '@/lib/contract/records';

// The catalogue key under which a status is shown, such as "status.downloading".
export function statusKey(status: DownloadStatus): `status.${DownloadStatus}` {
  return `status.${status}`;
}
