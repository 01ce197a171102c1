import { describe, expect, it } from 'vitest';
import { urlsFromDataTransfer } from '@/lib/data-transfer-urls';
import { filterIntakeUrls } from '@/lib/intake-filter';

describe('filterIntakeUrls', () => {
  it.each<[string, string[], string[]]>([
    [
      'keeps web links in order, trimmed',
      ['  https://a.example/1.iso ', 'http://b.example/2.zip'],
      ['https://a.example/1.iso', 'http://b.example/2.zip'],
    ],
    [
      'keeps the first of repeats',
      ['https://a.example/1', 'https://a.example/1', ' https://a.example/1'],
      ['https://a.example/1'],
    ],
    [
      'drops empty texts and other schemes',
      ['', '   ', 'ftp://a.example/1', 'mailto:ana@a.example', 'file:///etc/passwd'],
      [],
    ],
    ['drops capitalised schemes', ['HTTPS://a.example/1', 'Http://a.example/2'], []],
    [
      'drops name-space and schema addresses',
      ['http://www.w3.org/2000/svg', 'https://a.example/xmlns/x', 'https://schema.org/Thing', 'https://a.example/ok'],
      ['https://a.example/ok'],
    ],
  ])('%s', (_name, texts, kept) => {
    expect(filterIntakeUrls(texts)).toEqual(kept);
  });
});

const transfer = (forms: Record<string, string>) => ({ getData: (type: string) => forms[type] ?? '' });

describe('urlsFromDataTransfer', () => {
  it.each<[string, Record<string, string> | null, string[]]>([
    ['no data gives nothing', null, []],
    [
      'a uri-list without comments and blank lines',
      {
        'text/uri-list':
          '# from the browser\r\nhttps://a.example/1.iso\r\n\r\n  https://a.example/2.iso  \n#https://a.example/3.iso',
      },
      ['https://a.example/1.iso', 'https://a.example/2.iso'],
    ],
    [
      'the links of plain text',
      { 'text/plain': 'get https://a.example/1.iso and http://b.example/2.zip.' },
      ['https://a.example/1.iso', 'http://b.example/2.zip.'],
    ],
    [
      'relative anchors against the uri-list base',
      {
        'text/uri-list': 'https://files.example.com/pub/index.html',
        'text/html':
          '<a href="one.iso">one</a><a href="/two.iso">two</a><a href="https://m.example/three.iso">three</a>',
      },
      [
        'https://files.example.com/pub/index.html',
        'https://files.example.com/pub/one.iso',
        'https://files.example.com/two.iso',
        'https://m.example/three.iso',
      ],
    ],
    [
      'a base element comes before the uri-list',
      {
        'text/uri-list': 'https://page.example/a/',
        'text/html': '<base href="https://cdn.example/x/"><a href="f.zip">f</a>',
      },
      ['https://page.example/a/', 'https://cdn.example/x/f.zip'],
    ],
    [
      'without either, the first absolute anchor is the base',
      { 'text/html': '<a href="rel.zip">r</a><a href="https://h.example/d/abs.zip">a</a>' },
      ['https://h.example/d/rel.zip', 'https://h.example/d/abs.zip'],
    ],
    ['relative anchors without any base are skipped', { 'text/html': '<a href="rel.zip">r</a><a href="">e</a>' }, []],
    [
      'name-space addresses of copied markup and capital schemes are dropped',
      {
        'text/plain': 'HTTPS://LOUD.example/x https://ok.example/y',
        'text/html':
          '<svg xmlns="http://www.w3.org/2000/svg"><a href="http://www.w3.org/1999/xlink">x</a></svg><a href="https://schema.org/Product">s</a>',
      },
      ['https://ok.example/y'],
    ],
    [
      'a link offered in several forms is taken once, at its first place',
      {
        'text/uri-list': 'https://a.example/1',
        'text/plain': 'https://b.example/2 https://a.example/1',
        'text/html': '<a href="https://b.example/2">b</a><a href="https://c.example/3">c</a>',
      },
      ['https://a.example/1', 'https://b.example/2', 'https://c.example/3'],
    ],
  ])('%s', (_name, forms, links) => {
    expect(urlsFromDataTransfer(forms && transfer(forms))).toEqual(links);
  });
});
