import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { defaultDownloadFolder, proposedFolder } from '@/actions/download-folders';
import { toast } from '@/actions/toast';
import { Button } from '@/components/ui/button';
import { DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Icon } from '@/components/ui/icon';
import { Tooltip } from '@/components/ui/tooltip';
import { addNewDownload, type NewDownloadRequest } from '@/features/new-download/add-new-download';
import { CategoryField, FolderField, QueueField, StreamDestination } from '@/features/new-download/destination-fields';
import {
  clearedProbe,
  displayName,
  initialFields,
  withProbeAnswer,
  type DialogFields,
} from '@/features/new-download/dialog-fields';
import type { DialogSetup } from '@/features/new-download/dialog-setup';
import { FilePanel } from '@/features/new-download/file-panel';
import { LinkField, LoginPanel } from '@/features/new-download/link-field';
import { useLinkProbe } from '@/features/new-download/use-link-probe';
import { categoryForFileName } from '@/lib/categories/file-category';
import { defaultQueueId } from '@/lib/default-queue';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { isWebLink } from '@/lib/web-link';
import { useCategoriesStore } from '@/stores/categories-store';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';

const linkPrefixes = ['http://', 'https://'];

function startingQueue(): string {
  return useQueuesStore.getState().selectedQueueId ?? defaultQueueId;
}

// One initialisation of the dialog: remounted for every showing and every intake that arrives while shown.
export function NewDownloadForm({ setup }: { setup: DialogSetup }) {
  const { t, i18n } = useTranslation();
  const [fields, setFields] = useState<DialogFields>(() => initialFields(setup, startingQueue()));
  const change = (changes: Partial<DialogFields>) => setFields((current) => ({ ...current, ...changes }));

  // Folders are learnt asynchronously; only the latest one asked for may land, and never over one set by hand.
  const folderAsked = useRef(0);
  const askFolder = (folder: Promise<string>) => {
    const asked = ++folderAsked.current;
    void folder.then((value) => {
      if (folderAsked.current === asked)
        setFields((current) => (current.folderByHand ? current : { ...current, folder: value }));
    });
  };
  const setFolderByHand = (folder: string) => {
    folderAsked.current += 1;
    change({ folder, folderByHand: true });
  };

  useEffect(() => {
    document.getElementById('url')?.focus();
    // A stream is saved in the default folder whatever the dialog proposes for other downloads.
    void defaultDownloadFolder().then((defaultFolder) => setFields((current) => ({ ...current, defaultFolder })));
    askFolder(proposedFolder(null));
  }, []);

  const chooseCategory = (categoryId: string | null) => {
    change({ categoryId });
    if (!fields.folderByHand) askFolder(proposedFolder(categoryId));
  };

  // The form stays drawn while the dialog fades out: nothing is probed for a closed dialog.
  const shown = useUiStore((state) => state.showNewDownloadDialog);
  useLinkProbe(shown ? fields.link : '', i18n.language, {
    started: () => change({ probing: true, error: null, loginRequired: false }),
    answered: (result) => {
      const next = withProbeAnswer(fields, result);
      setFields((current) => withProbeAnswer(current, result));
      if (next.error !== null) return;
      const detected = categoryForFileName(next.detectedName, useCategoriesStore.getState().categories.values());
      if (detected) chooseCategory(detected.id);
    },
    failed: () => change({ error: t('newDownload.probeFailed') }),
    ended: () => change({ probing: false }),
  });

  const changeLink = (link: string) => change(link === '' ? { link, ...clearedProbe } : { link });

  const paste = async () => {
    try {
      const text = await navigator.clipboard.readText();
      if (linkPrefixes.some((prefix) => text.startsWith(prefix))) changeLink(text);
    } catch (error) {
      log.error('Failed to read clipboard:', errorText(error));
    }
  };

  const browse = async () => {
    if (!host().inside) {
      toast.error(t('toasts.browseDesktopOnly'));
      return;
    }
    try {
      const start = fields.folder !== '' && !fields.folder.startsWith('~') ? { default_path: fields.folder } : {};
      const [chosen] = await host().operation('dialog.open', { directory: true, multiple: false, ...start });
      if (chosen !== undefined) setFolderByHand(chosen);
    } catch (error) {
      log.error('Failed to open directory picker:', errorText(error));
      toast.error(t('toasts.dirPickerFailed'));
    }
  };

  const stream = fields.media !== null;
  const rememberFor = fields.folderByHand ? fields.categoryId : null;
  const folder = stream ? fields.defaultFolder : fields.folder;
  const cannotAdd = !isWebLink(fields.link) || folder === '';

  // One confirmation, one download: a second click or Enter while the dialog closes adds nothing. The form is
  // made anew at each opening.
  const added = useRef(false);
  const add = (startLater: boolean) => {
    if (cannotAdd || added.current) return;
    added.current = true;
    const request: NewDownloadRequest = {
      link: fields.link,
      name: displayName(fields),
      folder,
      queueId: stream ? defaultQueueId : fields.queueId,
      categoryId: stream ? null : fields.categoryId,
      size: fields.size,
      cookies: fields.cookies,
      media: fields.media,
      startLater,
      rememberFolder: rememberFor !== null && fields.rememberFolder,
    };
    void addNewDownload(request);
  };

  return (
    <>
      <DialogHeader className="shrink-0">
        <DialogTitle>{t('menu.newDownload')}</DialogTitle>
        <DialogDescription>{t('newDownload.desc')}</DialogDescription>
      </DialogHeader>
      <div className="-mx-1 grid min-h-0 grid-cols-1 gap-4 overflow-y-auto px-1 py-1">
        <LinkField fields={fields} onChange={changeLink} onPaste={() => void paste()} />
        {fields.loginRequired && fields.error === null ? <LoginPanel /> : null}
        {fields.detectedName !== '' && fields.error === null ? (
          <FilePanel
            fields={fields}
            onToggleRename={() => change({ renameOpen: !fields.renameOpen })}
            onRename={(customName) => change({ customName, customFlag: true })}
            onResetName={() => change({ customName: fields.detectedName, customFlag: false })}
          />
        ) : null}
        {stream ? (
          <StreamDestination folder={fields.defaultFolder} />
        ) : (
          <>
            <FolderField
              folder={fields.folder}
              rememberFor={rememberFor}
              remember={fields.rememberFolder}
              onType={setFolderByHand}
              onBrowse={() => void browse()}
              onRemember={(rememberFolder) => change({ rememberFolder })}
            />
            <CategoryField categoryId={fields.categoryId} onChoose={chooseCategory} />
            <QueueField queueId={fields.queueId} onChoose={(queueId) => change({ queueId })} />
          </>
        )}
      </div>
      <DialogFooter className="shrink-0">
        <Button type="button" variant="secondary" onClick={() => useUiStore.getState().setShowNewDownloadDialog(false)}>
          {t('common.cancel')}
        </Button>
        <Tooltip label={t('newDownload.downloadLaterTitle')}>
          <Button type="button" variant="outline" disabled={cannotAdd} onClick={() => add(true)}>
            <Icon name="clock" className="size-4" />
            {t('newDownload.downloadLater')}
          </Button>
        </Tooltip>
        <Button type="button" disabled={cannotAdd} onClick={() => add(false)}>
          <Icon name="download" className="size-4" />
          {t('newDownload.startDownload')}
        </Button>
      </DialogFooter>
    </>
  );
}
