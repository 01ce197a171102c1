// Whether a text is a link a download can start from: an absolute http or https URL with a host, read as the
// URL Standard reads it (the back end's reader follows the same standard, surrounding spaces included).
export function isWebLink(text: string): boolean {
  try {
    const url = new URL(text);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.hostname !== '';
  } catch {
    return false;
  }
}
