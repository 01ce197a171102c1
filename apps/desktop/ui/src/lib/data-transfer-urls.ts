import { filterIntakeUrls } from '@/lib/intake-filter';
import { extractUrls } from '@/utils/extract-urls';

// What a paste or a drop carries, by type ("text/uri-list", "text/plain", "text/html").
export interface TransferData {
  getData(type: string): string;
}

const isWebLink = (text: string) => text.startsWith('http://') || text.startsWith('https://');

function uriListCandidates(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
}

// Anchors of a copied fragment; relative ones are resolved against the fragment's base, else the page the
// uri-list names, else the fragment's first absolute anchor.
function htmlCandidates(html: string, uriList: readonly string[]): string[] {
  if (!html) return [];
  let page: Document;
  try {
    page = new DOMParser().parseFromString(html, 'text/html');
  } catch {
    return [];
  }
  const hrefs = [...page.querySelectorAll('a[href]')]
    .map((anchor) => anchor.getAttribute('href') ?? '')
    .filter((href) => href !== '');
  const base =
    [...page.querySelectorAll('base[href]')]
      .map((element) => element.getAttribute('href') ?? '')
      .find((href) => href !== '') ??
    uriList.find(isWebLink) ??
    hrefs.find(isWebLink);
  const candidates: string[] = [];
  for (const href of hrefs) {
    if (isWebLink(href)) candidates.push(href);
    else if (base !== undefined && URL.canParse(href, base)) candidates.push(new URL(href, base).href);
  }
  return candidates;
}

// The links a paste or a drop offers: uri-list first, then plain text, then markup; a link offered in several
// forms counts once, at its first place. Running text ends a link at characters such as { | [ that a uri-list
// link may hold, so a plain-text link that only begins a uri-list one is that link cut short, and is left out.
export function urlsFromDataTransfer(data: TransferData | null | undefined): string[] {
  if (!data) return [];
  const uriList = uriListCandidates(data.getData('text/uri-list'));
  const plain = extractUrls(data.getData('text/plain')).filter(
    (link) => !uriList.some((whole) => whole !== link && whole.startsWith(link)),
  );
  const html = htmlCandidates(data.getData('text/html'), uriList);
  return filterIntakeUrls([...uriList, ...plain, ...html]);
}
