// Parts of a link that mark it as a name-space or schema address carried by copied markup, never a download.
const ignoredParts = ['w3.org/', 'xmlns', 'schema.org'] as const;

// The links worth offering from pasted or dropped texts, in order, each once. The scheme must be written in
// lower case as here: a capitalised one is left out.
export function filterIntakeUrls(texts: readonly string[]): string[] {
  const kept = new Set<string>();
  for (const raw of texts) {
    const text = raw.trim();
    if (!text.startsWith('http://') && !text.startsWith('https://')) continue;
    if (ignoredParts.some((part) => text.includes(part))) continue;
    kept.add(text);
  }
  return [...kept];
}
