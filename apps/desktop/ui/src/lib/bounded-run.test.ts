import { describe, expect, it } from 'vitest';
import { runBounded } from '@/lib/bounded-run';

describe('bounded runs', () => {
  it.each([
    [0, 3],
    [1, 3],
    [7, 3],
    [20, 6],
  ])(
    '%i items with %i at once: never more under way, every item once, failures in item order',
    async (count, limit) => {
      let running = 0;
      let most = 0;
      const done: number[] = [];
      const items = Array.from({ length: count }, (_, n) => n);
      const failures = await runBounded(items, limit, async (n) => {
        running += 1;
        most = Math.max(most, running);
        // Later items finish first, so the order of failures is the items' and not the answers'.
        await new Promise((resolve) => setTimeout(resolve, (count - n) % 4));
        running -= 1;
        done.push(n);
        if (n % 3 === 0) throw new Error(`refused ${n}`);
      });
      expect(most).toBeLessThanOrEqual(limit);
      if (count > limit) expect(most).toBe(limit);
      expect([...done].sort((a, b) => a - b)).toEqual(items);
      expect(failures.map(({ item }) => item)).toEqual(items.filter((n) => n % 3 === 0));
      expect(failures.map(({ error }) => (error as Error).message)).toEqual(
        items.filter((n) => n % 3 === 0).map((n) => `refused ${n}`),
      );
    },
  );
});
