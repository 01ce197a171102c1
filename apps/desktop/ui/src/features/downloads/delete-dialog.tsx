import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
  useEnterToConfirm,
} from '@/components/ui/alert-dialog';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Icon } from '@/components/ui/icon';
import { checkDownloadFile } from '@/lib/file-presence';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import type { DownloadRecord } from '@/stores/download-record';

type Found = 'unknown' | 'yes' | 'no';

interface DeleteDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  download: DownloadRecord;
  onConfirm(deleteFile: boolean): void;
}

// Asks before one download leaves the list; offers to delete its file when it is complete and still on disk.
export function DeleteDialog({ open, onOpenChange, download, onConfirm }: DeleteDialogProps) {
  const { t } = useTranslation();
  const [deleteFile, setDeleteFile] = useState(false);
  // Each opening is a fresh question: the box unticked and the file looked for again.
  const [opening, setOpening] = useState({ open, count: 0 });
  if (opening.open !== open) {
    setOpening({ open, count: opening.count + (open ? 1 : 0) });
    if (open) setDeleteFile(false);
  }
  const [answer, setAnswer] = useState<{ key: string; found: Found } | null>(null);
  const completed = download.status === 'completed';
  const { id, destination, filename } = download;
  const checkKey = `${opening.count}\n${id}\n${destination}\n${filename}`;
  const checks = open && completed && host().inside;
  const checking = checks && answer?.key !== checkKey;
  let found: Found = 'unknown';
  if (!completed) found = 'no';
  else if (answer?.key === checkKey) found = answer.found;

  useEffect(() => {
    if (!checks) return;
    let current = true;
    checkDownloadFile({ id, destination, filename })
      .then((exists) => current && setAnswer({ key: checkKey, found: exists ? 'yes' : 'no' }))
      .catch((error: unknown) => {
        log.error('Failed to check file existence:', errorText(error));
        if (current) setAnswer({ key: checkKey, found: 'no' });
      });
    return () => {
      current = false;
    };
  }, [checks, checkKey, id, destination, filename]);

  const confirm = () => {
    onConfirm(deleteFile);
    onOpenChange(false);
  };
  useEnterToConfirm(open, confirm);

  const description = !completed
    ? 'deleteDialog.descIncomplete'
    : found === 'no'
      ? 'deleteDialog.descMoved'
      : 'deleteDialog.descDefault';
  return (
    <AlertDialog open={open} onOpenChange={onOpenChange}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle className="flex items-center gap-2 text-lg font-medium">
            <Icon name="trash" className="size-5 text-destructive" />
            {t('deleteDialog.title')}
          </AlertDialogTitle>
          <AlertDialogDescription className="text-sm text-muted-foreground">
            {t(description, { filename })}
          </AlertDialogDescription>
        </AlertDialogHeader>
        {completed && found === 'yes' && !checking ? (
          <div className="rounded-md border border-destructive/30 bg-destructive/5 p-4">
            <div className="flex items-center gap-2">
              <Checkbox
                id="delete-file-checkbox"
                checked={deleteFile}
                onCheckedChange={(state) => setDeleteFile(state === true)}
              />
              <label htmlFor="delete-file-checkbox" className="text-sm font-medium text-destructive">
                {t('deleteDialog.alsoDeleteFile')}
              </label>
            </div>
            <p className="mt-2 text-xs text-muted-foreground">{t('deleteDialog.deleteFileHint')}</p>
          </div>
        ) : null}
        {!completed ? (
          <div className="rounded-md border border-amber-500/30 bg-amber-500/5 p-4 text-sm">
            <strong>{t('deleteDialog.note')}</strong> {t('deleteDialog.segmentsNote')}
          </div>
        ) : null}
        {completed && found === 'no' && !checking ? (
          <div className="rounded-md border border-orange-500/30 bg-orange-500/5 p-4 text-sm">
            <strong>{t('deleteDialog.note')}</strong> {t('deleteDialog.movedNote')}
          </div>
        ) : null}
        <AlertDialogFooter>
          <AlertDialogCancel asChild>
            <Button variant="outline" onClick={() => setDeleteFile(false)}>
              {t('common.cancel')}
            </Button>
          </AlertDialogCancel>
          <AlertDialogAction asChild>
            <Button variant={deleteFile ? 'destructive' : 'default'} onClick={confirm}>
              {deleteFile ? t('deleteDialog.removeAndDelete') : t('common.remove')}
            </Button>
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
