import { useEffect, useRef, useState } from 'react';
import type { DownloadRecord } from '@/stores/download-record';

export const sampleIntervalMs = 1000;

export interface MeasuredSpeed {
  bytesPerSecond: number;
  // seconds left, or null while unknown
  remaining: number | null;
}

const idle: MeasuredSpeed = { bytesPerSecond: 0, remaining: null };

// The dialog's own view of a running download's speed: every second, the bytes gained since the last sample.
// The record's own speed and time left come from the back end's events and are not used here. The second is read on
// the monotonic clock: a change of the system time would read as a burst or a stall.
export function useMeasuredSpeed(download: DownloadRecord): MeasuredSpeed {
  const running = download.status === 'downloading';
  const latest = useRef(download);
  const [openedAt] = useState(() => performance.now());
  const previous = useRef({ downloaded: download.downloaded, at: openedAt });
  const [measured, setMeasured] = useState<MeasuredSpeed>(idle);
  useEffect(() => {
    latest.current = download;
  });
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => {
      const now = performance.now();
      const { downloaded, size } = latest.current;
      const seconds = (now - previous.current.at) / 1000;
      if (seconds > 0) {
        const bytesPerSecond = Math.max(0, (downloaded - previous.current.downloaded) / seconds);
        const remaining =
          bytesPerSecond > 0 && size !== null && size > 0 ? Math.max(0, size - downloaded) / bytesPerSecond : null;
        setMeasured({ bytesPerSecond, remaining });
      }
      previous.current = { downloaded, at: now };
    }, sampleIntervalMs);
    return () => clearInterval(timer);
  }, [running]);
  return running ? measured : idle;
}
