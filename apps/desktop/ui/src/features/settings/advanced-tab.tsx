import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { NumberField, Section, SwitchRow } from '@/features/settings/setting-controls';
import { consoleLimitRange } from '@/features/settings/settings-numbers';
import type { WorkingCopyProps } from '@/features/settings/tab-props';
import { useUiStore, type ConsoleLevel } from '@/stores/ui-store';

const levels: readonly [ConsoleLevel, string][] = [
  ['info', 'settings.logInfo'],
  ['warn', 'settings.logWarn'],
  ['error', 'settings.logError'],
  ['debug', 'settings.logDebug'],
];

export function AdvancedTab({ working, edit }: WorkingCopyProps) {
  const { t } = useTranslation();
  // The fields' own values while typing; the console takes a limit once its field is left.
  const [limits, setLimits] = useState(() => useUiStore.getState().consoleLogLimits);
  return (
    <Section title={t('settings.developerOptions')}>
      <SwitchRow
        id="settings-dev-mode"
        label={t('settings.devMode.label')}
        hint={t('settings.devMode.hint')}
        checked={working.dev_mode}
        onChange={(checked) => edit({ dev_mode: checked })}
      />
      {working.dev_mode ? (
        <div className="grid gap-3" data-testid="console-limits">
          <p className="text-sm font-medium">{t('settings.consoleLogLimits')}</p>
          <div className="grid grid-cols-2 gap-4">
            {levels.map(([level, label]) => (
              <NumberField
                key={level}
                id={`settings-log-${level}`}
                label={t(label)}
                range={consoleLimitRange}
                value={limits[level]}
                onChange={(value, final) => {
                  setLimits((current) => ({ ...current, [level]: value }));
                  if (final) useUiStore.getState().setConsoleLogLimits({ [level]: value });
                }}
              />
            ))}
          </div>
          <p className="text-xs text-muted-foreground">{t('settings.consoleLogLimitsHint')}</p>
        </div>
      ) : null}
    </Section>
  );
}
