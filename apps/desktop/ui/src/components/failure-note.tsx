import { useTranslation } from 'react-i18next';
import { backendErrorText, isKnownBackendError } from '@/lib/backend-error-text';
import { cn } from '@/utils/class-names';

// A download's failure in full: in the chosen language, with the back end's own text beneath when the two differ.
export function FailureNote({ error, className }: { error: string; className?: string }) {
  const { t } = useTranslation();
  return (
    <div
      data-failure-note
      className={cn(
        'grid gap-1 rounded-md border border-destructive/20 bg-destructive/10 p-3 text-sm text-destructive',
        className,
      )}
    >
      <p className="break-words">{backendErrorText(t, error)}</p>
      {isKnownBackendError(error) ? (
        <p dir="ltr" className="font-mono text-xs break-all text-start opacity-80">
          {error}
        </p>
      ) : null}
    </div>
  );
}
