import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Separator } from '@/components/ui/separator';
import { NumberField, Section } from '@/features/settings/setting-controls';
import { numberRanges } from '@/features/settings/settings-numbers';
import type { WorkingCopyProps } from '@/features/settings/tab-props';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';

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
