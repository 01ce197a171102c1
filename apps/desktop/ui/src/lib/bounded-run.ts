// Runs `work` on every item with at most `limit` of them under way at once, in the items' order, and gives the
// items whose work failed with the reason. Bulk actions send their commands through it: the back end is not
// flooded with hundreds of calls at once, nor made to answer them one after the other.
export async function runBounded<T>(
  items: readonly T[],
  limit: number,
  work: (item: T) => Promise<unknown>,
): Promise<Array<{ item: T; error: unknown }>> {
  const failures: Array<{ item: T; error: unknown; position: number }> = [];
  let next = 0;
  const lane = async () => {
    while (next < items.length) {
      const position = next++;
      const item = items[position] as T;
      try {
        await work(item);
      } catch (error) {
        failures.push({ item, error, position });
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(Math.max(1, limit), items.length) }, lane));
  return failures.sort((a, b) => a.position - b.position).map(({ item, error }) => ({ item, error }));
}

// How many commands of one bulk action run at once.
export const bulkCommandLimit = 6;
