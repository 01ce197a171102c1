import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { useUpdateStore, type UpdateState, type UpdateStatus } from '@/stores/update-store';
import { restartToUpdate } from '@/features/updates/restart-to-update';
import { ReadyDot, WorkingRing } from '@/features/updates/status-marks';
import { checkForUpdates, workingStatuses } from '@/features/updates/update-flow';

// Each state's line: its text and which version it names.
const statusLines: Record<UpdateStatus, { key: string; version: 'running' | 'found' | null }> = {
  idle: { key: 'update.statusIdle', version: 'running' },
  checking: { key: 'update.statusChecking', version: null },
  current: { key: 'update.statusCurrent', version: 'running' },
  downloading: { key: 'update.statusDownloading', version: 'found' },
  ready: { key: 'update.ready', version: 'found' },
  installing: { key: 'update.installing', version: null },
  error: { key: 'update.statusError', version: null },
  unavailable: { key: 'update.statusUnavailable', version: null },
};

function statusLine(
  update: Pick<UpdateState, 'status' | 'version' | 'failure' | 'reason'>,
  current: string,
): { key: string; version?: string; reason?: string } {
  if (update.status === 'error' && update.failure === 'install') return { key: 'update.statusInstallFailed' };
  if (update.status === 'error' && update.failure === 'refused')
    return { key: 'update.statusRefused', reason: update.reason ?? '' };
  const line = statusLines[update.status];
  if (line.version === 'running') return { key: line.key, version: current };
  if (line.version === 'found') return { key: line.key, version: update.version ?? '' };
  return { key: line.key };
}

// Where the self-update stands, with the one action that fits: check again, or restart into a ready update.
export function UpdatesPanel({ current }: { current: string }) {
  const { t } = useTranslation();
  const status = useUpdateStore((state) => state.status);
  const version = useUpdateStore((state) => state.version);
  const failure = useUpdateStore((state) => state.failure);
  const reason = useUpdateStore((state) => state.reason);
  const line = statusLine({ status, version, failure, reason }, current);
  const ready = status === 'ready';

  return (
    <section className="flex flex-col gap-2" aria-labelledby="updates-title">
      <h3 id="updates-title" className="text-sm font-medium text-dark-900 dark:text-dark-100">
        {t('update.title')}
      </h3>
      <div className="flex items-center justify-between gap-4 rounded-md border border-border px-4 py-3">
        <div className="flex min-w-0 flex-col gap-0.5">
          <p className="flex items-center gap-2 text-sm" data-testid="update-status">
            {ready ? <ReadyDot /> : null}
            {workingStatuses.has(status) ? <WorkingRing /> : null}
            <span>
              {t(line.key, {
                ...(line.version === undefined ? {} : { version: line.version }),
                ...(line.reason === undefined ? {} : { reason: line.reason }),
              })}
            </span>
          </p>
          {ready ? <p className="text-xs text-muted-foreground">{t('update.readyDesc')}</p> : null}
        </div>
        {ready ? (
          <Button type="button" size="sm" onClick={() => void restartToUpdate()}>
            {t('update.restart')}
          </Button>
        ) : (
          <Button
            type="button"
            size="sm"
            variant="secondary"
            disabled={workingStatuses.has(status) || status === 'unavailable'}
            onClick={() => void checkForUpdates()}
          >
            {t('update.check')}
          </Button>
        )}
      </div>
    </section>
  );
}
