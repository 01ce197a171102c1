import { useTranslation } from 'react-i18next';
import { Separator } from '@/components/ui/separator';
import { Section, SwitchRow } from '@/features/settings/setting-controls';
import type { WorkingCopyProps } from '@/features/settings/tab-props';
import type { InterfaceSettings } from '@/stores/settings-store';

type SwitchKey = keyof InterfaceSettings;

const notificationSwitches: readonly [SwitchKey, string][] = [
  ['notify_on_complete', 'settings.notifyComplete'],
  ['notify_on_error', 'settings.notifyFailed'],
  ['notify_sound', 'settings.notifySound'],
];
const messageSwitches: readonly [SwitchKey, string][] = [
  ['toast_show_success', 'settings.toastSuccess'],
  ['toast_show_error', 'settings.toastError'],
  ['toast_show_info', 'settings.toastInfo'],
];

export function NotificationsTab({ working, edit }: WorkingCopyProps) {
  const { t } = useTranslation();
  const rows = (switches: readonly [SwitchKey, string][]) =>
    switches.map(([key, text]) => (
      <SwitchRow
        key={key}
        id={`settings-${key}`}
        label={t(`${text}.label`)}
        hint={t(`${text}.hint`)}
        checked={working[key]}
        onChange={(checked) => edit({ [key]: checked })}
      />
    ));
  return (
    <div className="grid gap-6">
      <Section title={t('settings.notificationSettings')}>{rows(notificationSwitches)}</Section>
      <Separator />
      <Section title={t('settings.inAppToasts')} description={t('settings.inAppToastsDesc')}>
        {rows(messageSwitches)}
      </Section>
    </div>
  );
}
