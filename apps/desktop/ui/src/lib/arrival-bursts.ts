// Bursts of arrivals: things of one kind (downloads completing) that each come within `quietMs` of the one before
// form one burst, which a toast or a notification then reports as a whole. A burst ends once no arrival has come for
// `quietMs`, or when its owner ends it (its toast was closed).
export interface Burst {
  // Arrivals so far, this one included.
  count: number;
  // Tells this burst from the bursts of the same key before and after it.
  serial: number;
}

export class ArrivalBursts {
  private readonly open = new Map<string, Burst & { timer: ReturnType<typeof setTimeout> }>();
  private serials = 0;

  // `onEnd` hears each burst of a key once it ends by itself, with its final count.
  constructor(
    private readonly quietMs: number,
    private readonly onEnd?: (key: string, burst: Burst) => void,
  ) {}

  // Counts one arrival under `key` and returns its burst.
  arrive(key: string): Burst {
    const current = this.open.get(key);
    if (current) clearTimeout(current.timer);
    const burst = current ?? { count: 0, serial: (this.serials += 1), timer: undefined as never };
    burst.count += 1;
    burst.timer = setTimeout(() => {
      this.open.delete(key);
      this.onEnd?.(key, { count: burst.count, serial: burst.serial });
    }, this.quietMs);
    this.open.set(key, burst);
    return { count: burst.count, serial: burst.serial };
  }

  // Ends the burst of `key` if it is still the one of `serial`; the next arrival starts a new one.
  end(key: string, serial: number): void {
    const current = this.open.get(key);
    if (current?.serial !== serial) return;
    clearTimeout(current.timer);
    this.open.delete(key);
  }
}
