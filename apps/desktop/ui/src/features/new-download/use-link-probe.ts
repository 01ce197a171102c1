import { useEffect, useEffectEvent } from 'react';
import type { ProbeResult } from '@/lib/contract/records';
import { host } from '@/lib/host/host';

export const probeDelayMs = 500;

export interface ProbeHandlers {
  started(): void;
  answered(result: ProbeResult): void;
  failed(): void;
  // The probe of the current link is over, with or without an answer, or the link changed under it.
  ended(): void;
}

// Probes the link half a second after it last changed. Each change supersedes the previous probe: its timer is
// cleared, and the answer of one already sent is dropped when it comes (the command itself runs on).
export function useLinkProbe(link: string, language: string, handlers: ProbeHandlers): void {
  const started = useEffectEvent(() => handlers.started());
  const answered = useEffectEvent((result: ProbeResult) => handlers.answered(result));
  const failed = useEffectEvent(() => handlers.failed());
  const ended = useEffectEvent(() => handlers.ended());

  useEffect(() => {
    if (link === '') return undefined;
    let superseded = false;
    let running = false;
    const timer = setTimeout(() => {
      if (superseded) return;
      running = true;
      started();
      host()
        .invoke('probe_links', { urls: [link] })
        .then(
          ([result]) => {
            if (!superseded && result) answered(result);
          },
          () => {
            if (!superseded) failed();
          },
        )
        .finally(() => {
          if (superseded) return;
          running = false;
          ended();
        });
    }, probeDelayMs);
    return () => {
      superseded = true;
      clearTimeout(timer);
      if (running) ended();
    };
  }, [link, language]);
}
