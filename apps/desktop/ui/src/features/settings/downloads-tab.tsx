import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Label } from '@/components/ui/label';
import { NumberInput } from '@/components/ui/number-input';
import { Separator } from '@/components/ui/separator';
import { FolderField, NumberField, OptionCards, Section, SwitchRow } from '@/features/settings/setting-controls';
import { numberRanges, speedLimitFromText, speedLimitKbps } from '@/features/settings/settings-numbers';
import type { WorkingCopyProps } from '@/features/settings/tab-props';
import type { TempStorageSettings } from '@/lib/contract/records';
import { formatCount, kilobyteRateUnit } from '@/utils/format';
import { isUnreadableNumber } from '@/utils/typed-number';

const storageModes = ['auto', 'appdata', 'destination', 'custom'] as const;

export function DownloadsTab({ working, edit }: WorkingCopyProps) {
  const { t } = useTranslation();
  const storage = working.temp_storage;
  const storageMode = storage.mode || 'auto';
  const setStorage = (changes: Partial<TempStorageSettings>) => edit({ temp_storage: { ...storage, ...changes } });
  return (
    <div className="grid gap-6">
      <Section title={t('settings.defaultLocation')}>
        <FolderField
          id="settings-default-path"
          value={working.default_download_path}
          placeholder={t('settings.defaultPathPlaceholder')}
          pickerTitle={t('settings.selectDefaultLocationTitle')}
          onChange={(folder) => edit({ default_download_path: folder })}
        />
        <SwitchRow
          id="settings-remember-path"
          label={t('settings.rememberLastPath')}
          checked={working.remember_last_path}
          onChange={(checked) => edit({ remember_last_path: checked })}
        />
      </Section>
      <Separator />
      <Section title={t('settings.performance')}>
        <NumberField
          id="settings-max-concurrent"
          label={t('settings.maxConcurrent')}
          range={numberRanges.max_concurrent_downloads}
          value={working.max_concurrent_downloads}
          onChange={(value) => edit({ max_concurrent_downloads: value })}
        />
        <NumberField
          id="settings-segments"
          label={t('settings.defaultSegments')}
          range={numberRanges.default_segments}
          value={working.default_segments}
          onChange={(value) => edit({ default_segments: value })}
        />
        <SpeedLimitField limit={working.global_speed_limit} onChange={(limit) => edit({ global_speed_limit: limit })} />
      </Section>
      <Separator />
      <Section title={t('settings.retrySettings')}>
        <NumberField
          id="settings-max-retries"
          label={t('settings.maxRetries')}
          hint={t('settings.maxRetriesHint')}
          range={numberRanges.max_retries}
          value={working.max_retries}
          onChange={(value) => edit({ max_retries: value })}
        />
        <NumberField
          id="settings-retry-delay"
          label={t('settings.retryDelay')}
          hint={t('settings.retryDelayHint')}
          range={numberRanges.retry_delay_seconds}
          value={working.retry_delay_seconds}
          onChange={(value) => edit({ retry_delay_seconds: value })}
        />
      </Section>
      <Separator />
      <Section title={t('settings.tempStorage.title')} description={t('settings.tempStorage.description')}>
        <OptionCards
          name={t('settings.tempStorage.title')}
          selected={storageMode}
          options={storageModes.map((mode) => ({
            value: mode,
            label: t(`settings.tempStorage.${mode}.label`),
            description: t(`settings.tempStorage.${mode}.desc`),
          }))}
          onSelect={(mode) => setStorage({ mode })}
        />
        {storageMode === 'custom' ? (
          <FolderField
            id="settings-temp-folder"
            label={t('settings.tempStorage.customFolder')}
            value={storage.custom_path ?? ''}
            placeholder={t('settings.tempStorage.customPlaceholder')}
            pickerTitle={t('settings.tempStorage.selectCustomTitle')}
            startFolder={storage.custom_path ?? undefined}
            onChange={(folder) => setStorage({ mode: 'custom', custom_path: folder || null })}
          />
        ) : null}
      </Section>
    </div>
  );
}

// Edited in KB/s, kept in bytes per second; 0, nothing or a negative number means no limit.
function SpeedLimitField({ limit, onChange }: { limit: number | null; onChange: (limit: number | null) => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(String(speedLimitKbps(limit)));
  if (!isUnreadableNumber(text) && speedLimitKbps(speedLimitFromText(text)) !== speedLimitKbps(limit))
    setText(String(speedLimitKbps(limit)));
  const current =
    limit === null ? t('queueDialog.unlimited') : `${formatCount(speedLimitKbps(limit))} ${kilobyteRateUnit()}`;
  return (
    <div className="grid gap-2">
      <Label htmlFor="settings-speed-limit">{t('settings.speedLimitLabel')}</Label>
      <div className="flex items-center gap-2">
        <NumberInput
          id="settings-speed-limit"
          className="w-32"
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            if (!isUnreadableNumber(event.target.value)) onChange(speedLimitFromText(event.target.value));
          }}
          onBlur={() => setText(String(speedLimitKbps(limit)))}
        />
        <span className="text-sm text-muted-foreground">{kilobyteRateUnit()}</span>
      </div>
      <p className="text-xs text-muted-foreground" data-testid="speed-limit-current">
        {t('settings.speedLimitCurrent', { current })}
      </p>
    </div>
  );
}
