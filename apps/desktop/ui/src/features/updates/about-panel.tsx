import { useTranslation } from 'react-i18next';
import { openExternal } from '@/actions/open-external';
import { Icon } from '@/components/ui/icon';
import type { IconName } from '@/components/ui/icon-table';
import { applicationIconUrl } from 'virtual:application-icon';
import { contact, productName } from '@/lib/app-config';
import { UpdatesPanel } from '@/features/updates/updates-panel';
import { useRunningVersion } from '@/features/updates/use-running-version';

interface ContactRow {
  icon: IconName;
  labelKey: string;
  text: string;
  target: string;
}

function contactRows(): ContactRow[] {
  const rows: ContactRow[] = [
    { icon: 'globe-alt', labelKey: 'about.website', text: contact.website, target: contact.website },
    { icon: 'mail', labelKey: 'about.email', text: contact.email, target: `mailto:${contact.email}` },
    { icon: 'phone', labelKey: 'about.phone', text: contact.phone, target: `tel:${contact.phone}` },
  ];
  return rows.filter((row) => row.text !== '');
}

// The product, its running version, the updates panel and how to reach the maker.
export function AboutPanel() {
  const { t } = useTranslation();
  const version = useRunningVersion();
  return (
    <div className="flex flex-col gap-6">
      <div className="flex items-center gap-4">
        <img src={applicationIconUrl} alt="" draggable={false} width={64} height={64} className="size-16 shrink-0" />
        <div className="flex min-w-0 flex-col gap-1">
          <h2 className="text-2xl font-semibold text-dark-900 dark:text-dark-100">{productName}</h2>
          <p className="text-sm text-muted-foreground">
            {t('about.subtitle')}
            {' · '}
            <span className="tabular-nums" data-testid="about-version">
              {version ? t('about.version', { version }) : ''}
            </span>
          </p>
        </div>
      </div>
      <div className="flex flex-col gap-1 text-sm">
        <p>{t('about.tagline')}</p>
        <p className="text-muted-foreground">{t('about.free')}</p>
      </div>
      <UpdatesPanel current={version} />
      <section className="flex flex-col gap-2" aria-labelledby="about-contact">
        <h3 id="about-contact" className="text-sm font-medium text-dark-900 dark:text-dark-100">
          {t('about.contact')}
        </h3>
        <ul dir="ltr" className="divide-y divide-border rounded-md border border-border">
          {contactRows().map((row) => (
            <li key={row.labelKey} className="flex items-center gap-3 px-4 py-2.5 text-sm">
              <Icon name={row.icon} className="size-4 shrink-0 text-muted-foreground" />
              <span className="w-40 shrink-0 text-muted-foreground">{t(row.labelKey)}</span>
              <button
                type="button"
                className="min-w-0 truncate text-start text-primary-800 hover:underline focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary-700 dark:text-primary-400"
                onClick={() => void openExternal(row.target)}
              >
                {row.text}
              </button>
            </li>
          ))}
        </ul>
      </section>
      <p className="text-xs text-muted-foreground">{t('about.copyright')}</p>
    </div>
  );
}
