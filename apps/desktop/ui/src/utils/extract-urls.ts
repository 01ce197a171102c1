// Every http(s) link in a text, first occurrence first, without repeats. A link runs until white space or one of
// < > " { } | \ ^ ` [ ]; punctuation that ends a sentence stays part of it.
const link = /https?:\/\/[^\s<>"{}|\\^`[\]]+/gi;

export function extractUrls(text: string): string[] {
  return [...new Set(text.match(link) ?? [])];
}
