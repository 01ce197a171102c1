import type { TFunction } from 'i18next';

type AnyT = (key: unknown, ...rest: unknown[]) => string;

// A `t` for texts drawn many times a second (the download list's rows, a screenful of which is drawn each frame
// while scrolling): a key asked without options is looked up once and then read from memory, since i18next's own
// lookup walks its namespaces, fallbacks and post-processors on every call. Texts with options are looked up each
// time. Each language comes with a new `t`, and so with new texts.
export function rememberTexts(t: TFunction): TFunction {
  const lookUp = t as unknown as AnyT;
  const texts = new Map<string, string>();
  const remembered: AnyT = (key, ...rest) => {
    if (rest.length > 0 || typeof key !== 'string') return lookUp(key, ...rest);
    let text = texts.get(key);
    if (text === undefined) {
      text = lookUp(key);
      texts.set(key, text);
    }
    return text;
  };
  return remembered as unknown as TFunction;
}
