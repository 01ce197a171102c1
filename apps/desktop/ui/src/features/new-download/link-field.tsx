import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Tooltip } from '@/components/ui/tooltip';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import type { DialogFields } from '@/features/new-download/dialog-fields';
import { backendErrorText } from '@/lib/backend-error-text';
import { useUiStore } from '@/stores/ui-store';

type ProbeView = Pick<DialogFields, 'link' | 'probing' | 'error' | 'loginRequired' | 'detectedName'>;

function ProbeStatus({ fields }: { fields: ProbeView }) {
  if (fields.probing)
    return (
      <span
        data-probe-status="probing"
        className="block size-4 animate-spin rounded-full border-2 border-primary/30 border-t-primary"
      />
    );
  if (fields.error !== null)
    return <Icon name="x-circle" data-probe-status="error" className="size-5 text-danger-600" />;
  if (fields.loginRequired)
    return <Icon name="shield-exclamation" data-probe-status="login" className="size-5 text-amber-500" />;
  if (fields.detectedName !== '')
    return <Icon name="check-circle" data-probe-status="probed" className="size-5 text-primary-600" />;
  return null;
}

export function LinkField(props: { fields: ProbeView; onChange(link: string): void; onPaste(): void }) {
  const { t } = useTranslation();
  return (
    <div className="grid gap-2">
      <Label htmlFor="url" className="flex items-center gap-2">
        <Icon name="link" className="size-4" />
        {t('newDownload.url')}
      </Label>
      <div className="flex gap-2">
        {/* The link and its status icon read left to right in every language. */}
        <div dir="ltr" className="relative flex-1">
          <Input
            id="url"
            className="h-11 pe-10 text-start"
            value={props.fields.link}
            placeholder={t('newDownload.urlPlaceholder')}
            aria-invalid={props.fields.error !== null}
            aria-describedby={props.fields.error !== null ? 'url-error' : undefined}
            onChange={(event) => props.onChange(event.target.value)}
          />
          <span className="pointer-events-none absolute inset-y-0 end-3 flex items-center">
            <ProbeStatus fields={props.fields} />
          </span>
        </div>
        <Tooltip label={t('newDownload.pasteClipboard')}>
          <Button
            type="button"
            variant="outline"
            size="icon"
            className="size-11"
            aria-label={t('newDownload.pasteClipboard')}
            onClick={props.onPaste}
          >
            <Icon name="clipboard" className="size-5" />
          </Button>
        </Tooltip>
      </div>
      {props.fields.error !== null ? (
        <p id="url-error" className="text-sm text-danger-600">
          {backendErrorText(t, props.fields.error)}
        </p>
      ) : null}
    </div>
  );
}

export function LoginPanel() {
  const { t } = useTranslation();
  return (
    <div
      data-testid="login-panel"
      className="flex gap-3 rounded-md border border-amber-300 bg-amber-50 p-3 text-amber-900 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-100"
    >
      <Icon name="shield-exclamation" className="size-5 shrink-0 text-amber-500" />
      <div className="grid gap-2">
        <p className="text-sm font-medium">{t('newDownload.authRequired')}</p>
        <p className="text-sm">{t('newDownload.authHint')}</p>
        <Button
          type="button"
          variant="outline"
          size="sm"
          className="w-fit"
          onClick={() => useUiStore.getState().setShowSettingsDialog(true)}
        >
          <Icon name="key" className="size-4" />
          {t('newDownload.savedLogins')}
        </Button>
      </div>
    </div>
  );
}
