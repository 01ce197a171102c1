import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Input } from '@/components/ui/input';
import { pickFolder, saveDownloadFolder } from '@/features/details/details-commands';
import type { DownloadRecord } from '@/stores/download-record';

// The save location, read-only until "Edit": a finished download moves its file, any other records the folder.
export function LocationEditor({ download }: { download: DownloadRecord }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(download.destination);
  const [saving, setSaving] = useState(false);
  // A new folder from the back end ends the editing.
  const [storedFolder, setStoredFolder] = useState(download.destination);
  if (storedFolder !== download.destination) {
    setStoredFolder(download.destination);
    setText(download.destination);
    setEditing(false);
  }
  const completed = download.status === 'completed';
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (editing) field.current?.focus();
  }, [editing]);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    const taken = await saveDownloadFolder(download, text);
    setSaving(false);
    if (taken) setEditing(false);
  };
  const cancel = () => {
    setText(download.destination);
    setEditing(false);
  };
  const browse = async () => {
    const chosen = await pickFolder(text);
    if (chosen !== null) setText(chosen);
  };

  return (
    <div className="grid gap-2">
      <div className="flex h-7 items-center justify-between gap-2 text-sm text-muted-foreground">
        <span className="flex items-center gap-2">
          <Icon name="folder-open" className="size-4" />
          {t('downloadInfo.saveLocation')}
        </span>
        {!editing && download.status !== 'downloading' ? (
          <Button type="button" variant="ghost" size="sm" className="h-7" onClick={() => setEditing(true)}>
            <Icon name="pencil" className="size-4" />
            {t('common.edit')}
          </Button>
        ) : null}
      </div>
      {editing ? (
        <form className="grid gap-2" onSubmit={(event) => void save(event)}>
          <div className="flex gap-2">
            <Input
              id="details-location"
              ref={field}
              dir="ltr"
              aria-label={t('downloadInfo.saveLocation')}
              value={text}
              placeholder={t('downloadInfo.destinationPlaceholder')}
              onChange={(event) => setText(event.target.value)}
              className="font-mono text-sm"
            />
            <Button
              type="button"
              variant="outline"
              size="icon"
              aria-label={t('downloadInfo.selectFolder')}
              onClick={() => void browse()}
            >
              <Icon name="folder-download" className="size-4" />
            </Button>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <Button type="submit" size="sm" disabled={saving}>
              <Icon name="save" className="size-4" />
              {completed ? t('downloadInfo.moveFile') : t('common.save')}
            </Button>
            <Button type="button" variant="ghost" size="sm" onClick={cancel}>
              <Icon name="x" className="size-4" />
              {t('common.cancel')}
            </Button>
          </div>
          {completed ? <p className="text-xs text-muted-foreground">{t('downloadInfo.moveHint')}</p> : null}
        </form>
      ) : (
        <p
          data-testid="details-location"
          dir="ltr"
          className="rounded-md bg-muted px-3 py-2 font-mono text-sm break-all"
        >
          {download.destination}
        </p>
      )}
    </div>
  );
}
