import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Separator } from '@/components/ui/separator';
import { NumberField, Section } from '@/features/settings/setting-controls';
import { numberRanges } from '@/features/settings/settings-numbers';
import type { WorkingCopyProps } from '@/features/settings/tab-props';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { isPortTaken, useBrowserServerStore } from '@/stores/browser-server-store';

const extensionPages = {
  chrome: 'https://chromewebstore.google.com/search/Corvantile%20Downloader',
  firefox: 'https://addons.mozilla.org/firefox/search/?q=Corvantile%20Downloader',
} as const;

function openPage(address: string) {
  if (!host().inside) {
    window.open(address, '_blank', 'noopener');
    return;
  }
  host()
    .operation('opener.open', { target: address })
    .catch((error: unknown) => log.warn('Failed to open the page:', errorText(error)));
}

// Whether the browser integration server runs, and on which port; nothing before the program has answered.
function ServerStatusLine({ chosenPort }: { chosenPort: number }) {
  const { t } = useTranslation();
  const status = useBrowserServerStore((state) => state.status);
  useEffect(() => {
    void useBrowserServerStore.getState().load();
  }, []);
  if (status === null || status.port === null) return null;
  const port = String(status.port);
  if (status.running) {
    return (
      <p className="flex items-center gap-2 text-xs text-muted-foreground" data-testid="browser-server-status">
        <Icon name="check-circle" className="size-4 shrink-0 text-success" />
        {t(status.port === chosenPort ? 'browserServer.serving' : 'browserServer.servingOther', { port })}
      </p>
    );
  }
  return (
    <div
      role="alert"
      className="flex items-start gap-3 rounded-md border border-danger-400 bg-danger-400/10 p-3 text-sm"
      data-testid="browser-server-status"
    >
      <Icon name="exclamation-circle" className="mt-0.5 size-4 shrink-0 text-danger-600" />
      <div className="grid gap-1">
        <p className="font-medium">{t('browserServer.notRunning')}</p>
        <p className="text-xs text-muted-foreground">
          {isPortTaken(status)
            ? t('browserServer.portTaken', { port })
            : t('browserServer.failed', { port, reason: status.error ?? '' })}
        </p>
      </div>
    </div>
  );
}

export function ExtensionsTab({ working, edit }: WorkingCopyProps) {
  const { t } = useTranslation();
  const card = (browser: keyof typeof extensionPages) => (
    <div className="flex items-center justify-between gap-4 rounded-md border p-4">
      <div className="grid gap-1">
        <span className="text-sm font-medium">{t(`settings.${browser}Title`)}</span>
        <span className="text-xs text-muted-foreground">{t(`settings.${browser}Desc`)}</span>
      </div>
      <Button type="button" variant="outline" size="sm" onClick={() => openPage(extensionPages[browser])}>
        <Icon name="external-link" className="size-4" />
        {t(browser === 'chrome' ? 'settings.addToChrome' : 'settings.addToFirefox')}
      </Button>
    </div>
  );
  return (
    <div className="grid gap-6">
      <Section title={t('settings.browserExtensions')} description={t('settings.browserExtensionsDesc')}>
        {card('chrome')}
        {card('firefox')}
      </Section>
      <Separator />
      <Section title={t('settings.integrationSettings')}>
        <ServerStatusLine chosenPort={working.browser_integration_port} />
        <NumberField
          id="settings-port"
          label={t('settings.integrationPort')}
          hint={t('settings.integrationPortHint')}
          range={numberRanges.browser_integration_port}
          value={working.browser_integration_port}
          onChange={(value) => edit({ browser_integration_port: value })}
          after={<span className="text-xs text-muted-foreground">{t('settings.integrationPortDefault')}</span>}
        />
      </Section>
    </div>
  );
}
