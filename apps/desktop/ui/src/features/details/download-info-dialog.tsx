import { useTranslation } from 'react-i18next';
import { copyDownloadUrl, openDownloadFile, retryDownload, showDownloadInFolder } from '@/actions/download-actions';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { FailureNote } from '@/components/failure-note';
import { FileName } from '@/components/ui/file-name';
import { Icon } from '@/components/ui/icon';
import { Separator } from '@/components/ui/separator';
import { DetailsFacts } from '@/features/details/details-facts';
import { limitStatuses, percentDone, statusLine } from '@/features/details/detail-texts';
import { LiveStats } from '@/features/details/live-stats';
import { LocationEditor } from '@/features/details/location-editor';
import { SegmentsView } from '@/features/details/segments-view';
import { SpeedLimitSlider } from '@/features/details/speed-limit-slider';
import { shownFileName } from '@/lib/stream-names';
import type { DownloadRecord } from '@/stores/download-record';
import { useUiStore } from '@/stores/ui-store';
import { useLiveDownload } from '@/stores/use-live-download';

const closeDetails = () => useUiStore.getState().closeDownloadDetails();

// The details of the download the interface store names; mounted only while one is named, so that a long
// list pays nothing for it.
export function DownloadDetails() {
  const id = useUiStore((state) => state.detailsDownloadId);
  return id === null ? null : <DownloadInfoDialog key={id} id={id} />;
}

function DownloadInfoDialog({ id }: { id: string }) {
  const download = useLiveDownload(id);
  if (!download) return null;
  return (
    <Dialog open onOpenChange={(open) => (open ? undefined : closeDetails())}>
      <DialogContent
        data-testid="download-details"
        className="flex max-h-[85vh] flex-col gap-0 p-0 sm:max-w-[600px]"
        onOpenAutoFocus={(event) => {
          // The panel itself takes the focus: the first control is the limit slider, which arrows would move.
          event.preventDefault();
          (event.currentTarget as HTMLElement | null)?.focus();
        }}
      >
        <DetailsContent download={download} />
      </DialogContent>
    </Dialog>
  );
}

function StatusRow({ download }: { download: DownloadRecord }) {
  const { t } = useTranslation();
  const line = statusLine(download.status);
  const showsPercent = download.status !== 'completed' && download.status !== 'failed';
  return (
    <div className="flex items-center gap-2">
      <Icon name={line.icon} className={`size-5 ${line.colour}`} />
      <span data-testid="details-status" className="font-medium">
        {line.labelKey === null ? download.status : t(line.labelKey)}
      </span>
      {showsPercent ? (
        <span
          data-testid="details-percent"
          dir="ltr"
          className="ms-auto rounded-md border px-2 py-0.5 text-xs font-medium"
        >
          {Math.round(percentDone(download.downloaded, download.size))}%
        </span>
      ) : null}
    </div>
  );
}

function DetailsContent({ download }: { download: DownloadRecord }) {
  const { t } = useTranslation();
  const completed = download.status === 'completed';
  return (
    <>
      <DialogHeader className="px-6 pt-6 pb-4">
        <DialogTitle className="flex min-w-0 items-center gap-2 pe-6">
          <Icon name="document" className="size-5 shrink-0" />
          <FileName name={shownFileName(download)} className="truncate" data-filename />
        </DialogTitle>
        <DialogDescription>{t('downloadInfo.desc')}</DialogDescription>
      </DialogHeader>
      <div className="grid min-h-0 flex-1 gap-4 overflow-y-auto px-6 pb-4">
        <StatusRow download={download} />
        {download.error ? <FailureNote error={download.error} /> : null}
        {download.status === 'downloading' ? <LiveStats download={download} /> : null}
        {limitStatuses.includes(download.status) ? <SpeedLimitSlider download={download} /> : null}
        <Separator />
        <DetailsFacts download={download} />
        <Separator />
        <LocationEditor download={download} />
        <div className="grid gap-2">
          <span className="flex items-center gap-2 text-sm text-muted-foreground">
            <Icon name="link" className="size-4" />
            {t('newDownload.url')}
          </span>
          <p
            data-testid="details-url"
            dir="ltr"
            className="line-clamp-2 rounded-md bg-muted px-3 py-2 font-mono text-sm break-all"
          >
            {download.url}
          </p>
        </div>
        {download.segments.length > 0 ? (
          <>
            <Separator />
            <SegmentsView segments={download.segments} size={download.size} />
          </>
        ) : null}
      </div>
      <div data-testid="details-footer" className="flex flex-wrap gap-2 border-t px-6 py-3">
        <Button type="button" variant="outline" size="sm" onClick={() => void copyDownloadUrl(download)}>
          <Icon name="clipboard-copy" className="size-4" />
          {t('downloadItem.copyUrl')}
        </Button>
        {completed ? (
          <>
            <Button type="button" variant="outline" size="sm" onClick={() => void openDownloadFile(download)}>
              <Icon name="external-link" className="size-4" />
              {t('downloadItem.openFile')}
            </Button>
            <Button type="button" variant="outline" size="sm" onClick={() => void showDownloadInFolder(download)}>
              <Icon name="folder-open" className="size-4" />
              {t('categories.openFolder')}
            </Button>
          </>
        ) : null}
        {download.status === 'failed' ? (
          <Button type="button" variant="outline" size="sm" onClick={() => void retryDownload(download)}>
            <Icon name="refresh" className="size-4" />
            {t('common.retry')}
          </Button>
        ) : null}
      </div>
    </>
  );
}
