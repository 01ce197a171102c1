import { useEffect, useState } from 'react';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { useQueuesStore, type QueuesState } from '@/stores/queues-store';

export type SecondsUntilStart = ReadonlyMap<string, number | null>;

const fetchEveryMs = 30_000;
const tickEveryMs = 1000;

// What the back end's answer depends on: which queues there are and their schedules.
const schedulesOf = (state: Pick<QueuesState, 'queues'>) =>
  JSON.stringify([...state.queues.values()].map((queue) => [queue.id, queue.schedule]));

function countDown(current: SecondsUntilStart): SecondsUntilStart {
  if (![...current.values()].some((seconds) => seconds !== null && seconds > 0)) return current;
  return new Map([...current].map(([id, seconds]) => [id, seconds !== null && seconds > 0 ? seconds - 1 : seconds]));
}

// Seconds until each scheduled queue next starts: the back end's answer, fetched at once, every 30 s and whenever
// a queue is created or deleted or its schedule changes, counted down locally every second. A failed fetch keeps the last values;
// outside the program the map stays empty.
export function useQueueSchedules(): SecondsUntilStart {
  const [seconds, setSeconds] = useState<SecondsUntilStart>(() => new Map());
  useEffect(() => {
    if (!host().inside) return;
    let mounted = true;
    const fetchSchedules = () => {
      host()
        .invoke('get_queue_schedules', {})
        .then((schedules) => {
          if (mounted) setSeconds(new Map(schedules.map((schedule) => [schedule.queueId, schedule.secondsUntilStart])));
        })
        .catch((error: unknown) => log.error('Failed to fetch queue schedules:', errorText(error)));
    };
    fetchSchedules();
    const fetchTimer = setInterval(fetchSchedules, fetchEveryMs);
    const tickTimer = setInterval(() => setSeconds(countDown), tickEveryMs);
    const stopFollowing = useQueuesStore.subscribe((state, previous) => {
      if (state.queues !== previous.queues && schedulesOf(state) !== schedulesOf(previous)) fetchSchedules();
    });
    return () => {
      mounted = false;
      stopFollowing();
      clearInterval(fetchTimer);
      clearInterval(tickTimer);
    };
  }, []);
  return seconds;
}
