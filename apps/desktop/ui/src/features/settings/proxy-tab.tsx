import { useTranslation } from 'react-i18next';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Separator } from '@/components/ui/separator';
import { OptionCards, Section } from '@/features/settings/setting-controls';
import type { WorkingCopyProps } from '@/features/settings/tab-props';
import type { ProxySettings } from '@/lib/contract/records';

const proxyModes = [
  ['system', 'settings.proxySystem'],
  ['none', 'settings.proxyNone'],
  ['manual', 'settings.proxyManual'],
] as const;

const noProxyValues: ProxySettings = {
  mode: '',
  http_proxy: null,
  https_proxy: null,
  no_proxy: null,
  username: null,
  password: null,
};

type ProxyTextKey = Exclude<keyof ProxySettings, 'mode'>;

export function ProxyTab({ working, edit }: WorkingCopyProps) {
  const { t } = useTranslation();
  const proxy = { ...noProxyValues, ...working.proxy };
  const mode = proxy.mode || 'system';
  // An emptied field is sent as null: the back end's record names every key.
  const field = (
    key: ProxyTextKey,
    label: string,
    options: { hint?: string; placeholder?: string; type?: string } = {},
  ) => (
    <div className="grid gap-2">
      <Label htmlFor={`proxy-${key}`}>{label}</Label>
      <Input
        id={`proxy-${key}`}
        type={options.type ?? 'text'}
        dir="ltr"
        autoComplete="off"
        value={proxy[key] ?? ''}
        placeholder={options.placeholder}
        onChange={(event) => edit({ proxy: { ...proxy, [key]: event.target.value || null } })}
      />
      {options.hint ? <p className="text-xs text-muted-foreground">{options.hint}</p> : null}
    </div>
  );
  return (
    <Section title={t('settings.proxyConfiguration')} description={t('settings.proxyConfigDesc')}>
      <Label asChild>
        <span>{t('settings.proxyMode')}</span>
      </Label>
      <OptionCards
        name={t('settings.proxyMode')}
        selected={mode}
        options={proxyModes.map(([value, text]) => ({
          value,
          label: t(`${text}.label`),
          description: t(`${text}.desc`),
        }))}
        onSelect={(value) => edit({ proxy: { ...proxy, mode: value } })}
      />
      {mode === 'manual' ? (
        <div className="grid gap-4 border-s-2 ps-4" data-testid="proxy-manual">
          {field('http_proxy', t('settings.httpProxy'), {
            hint: t('settings.httpProxyHint'),
            placeholder: t('settings.proxyExamplePlaceholder'),
          })}
          {field('https_proxy', t('settings.httpsProxy'), {
            hint: t('settings.httpsProxyHint'),
            placeholder: t('settings.proxyExamplePlaceholder'),
          })}
          <Separator />
          {field('no_proxy', t('settings.bypassProxy'), {
            hint: t('settings.bypassProxyHint'),
            placeholder: t('settings.bypassProxyPlaceholder'),
          })}
          <Separator />
          <h4 className="text-sm font-medium">{t('settings.proxyAuth')}</h4>
          <div className="grid grid-cols-2 gap-4">
            {field('username', t('settings.username'))}
            {field('password', t('settings.password'), { type: 'password' })}
          </div>
        </div>
      ) : null}
    </Section>
  );
}
