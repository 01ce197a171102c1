import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import {
  AlertDialog,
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
import { useDownloadsStore } from '@/stores/downloads-store';
import { useUiStore } from '@/stores/ui-store';

const noIds: ReadonlySet<string> = new Set();

interface FileCheck {
  // the selection the answers are for; answers for an earlier one are dropped
  generation: number;
  checking: boolean;
  found: ReadonlySet<string>;
}

// The completed downloads of the selection whose files are on disk, asked all at once whenever the selection
// changes while the dialog is open.
function useFoundFiles(
  open: boolean,
  selection: ReadonlyArray<{ id: string; status: string; destination: string; filename: string }>,
): FileCheck {
  const generation = useRef(0);
  const [check, setCheck] = useState<FileCheck>({ generation: 0, checking: false, found: noIds });
  const key = selection.map((download) => download.id).join('\n');
  const latestSelection = useRef(selection);
  useEffect(() => {
    latestSelection.current = selection;
  });

  useEffect(() => {
    generation.current += 1;
    const current = generation.current;
    const completed = latestSelection.current.filter((download) => download.status === 'completed');
    if (!open || completed.length === 0 || !host().inside) {
      queueMicrotask(
        () => generation.current === current && setCheck({ generation: current, checking: false, found: noIds }),
      );
      return;
    }
    queueMicrotask(
      () => generation.current === current && setCheck({ generation: current, checking: true, found: noIds }),
    );
    void Promise.all(
      completed.map((download) =>
        checkDownloadFile(download).then(
          (exists) => (exists ? download.id : null),
          (error: unknown) => {
            log.error(`Failed to check file for ${download.filename}:`, errorText(error));
            return null;
          },
        ),
      ),
    ).then((answers) => {
      if (generation.current !== current) return;
      setCheck({
        generation: current,
        checking: false,
        found: new Set(answers.filter((id): id is string => id !== null)),
      });
    });
  }, [open, key]);

  return check;
}

// Asks before the selection leaves the list. Confirms with the ids whose files it showed as found when the box
// is ticked, else with none: only those files are deleted.
export function BulkDeleteDialog({
  onConfirm,
}: {
  onConfirm: (deleteFileIds: ReadonlySet<string>) => Promise<unknown>;
}) {
  const { t } = useTranslation();
  const open = useUiStore((state) => state.showBulkDeleteDialog);
  const selection = useDownloadsStore(
    useShallow((state) =>
      [...state.selectedIds].map((id) => state.downloads.get(id)).filter((download) => download !== undefined),
    ),
  );
  const [deleteFiles, setDeleteFiles] = useState(false);
  const [shownOpen, setShownOpen] = useState(open);
  if (shownOpen !== open) {
    setShownOpen(open);
    if (open) setDeleteFiles(false);
  }
  const { checking, found } = useFoundFiles(open, selection);
  const close = () => useUiStore.getState().setShowBulkDeleteDialog(false);
  const confirm = () => {
    const ids = deleteFiles && !checking ? found : noIds;
    close();
    void onConfirm(ids);
  };
  useEnterToConfirm(open, confirm);
  const n = selection.length;
  const anyCompleted = selection.some((download) => download.status === 'completed');

  return (
    <AlertDialog open={open} onOpenChange={(next) => !next && close()}>
      <AlertDialogContent data-bulk-delete>
        <AlertDialogHeader>
          <AlertDialogTitle className="flex items-center gap-2 text-lg font-medium">
            <Icon name="trash" className="size-5 text-destructive" />
            {t('bulkDelete.title', { n })}
          </AlertDialogTitle>
          <AlertDialogDescription className="text-sm text-muted-foreground">
            {found.size > 0
              ? t('bulkDelete.descWithFiles', { n, files: found.size })
              : t('bulkDelete.descDefault', { n })}
          </AlertDialogDescription>
        </AlertDialogHeader>
        {found.size > 0 && !checking ? (
          <div className="rounded-md border border-destructive/30 bg-destructive/5 p-4">
            <div className="flex items-center gap-2">
              <Checkbox
                id="delete-files-checkbox"
                checked={deleteFiles}
                onCheckedChange={(state) => setDeleteFiles(state === true)}
              />
              <label htmlFor="delete-files-checkbox" className="text-sm font-medium text-destructive">
                {t('bulkDelete.alsoDeleteFiles', { n: found.size })}
              </label>
            </div>
            <p className="mt-2 text-xs text-muted-foreground">{t('bulkDelete.deleteFilesHint')}</p>
          </div>
        ) : null}
        {checking && anyCompleted ? (
          <div className="rounded-md border p-4 text-sm">{t('bulkDelete.checkingFiles')}</div>
        ) : null}
        <AlertDialogFooter>
          <AlertDialogCancel asChild>
            <Button variant="outline" onClick={() => setDeleteFiles(false)}>
              {t('common.cancel')}
            </Button>
          </AlertDialogCancel>
          <Button variant={deleteFiles ? 'destructive' : 'default'} disabled={checking} onClick={confirm}>
            {deleteFiles ? t('bulkDelete.removeAndDeleteN', { n: found.size }) : t('common.remove')}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
