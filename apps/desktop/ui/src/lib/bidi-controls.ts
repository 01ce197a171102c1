// The controls that reorder the text around them when it is shown: embeddings and overrides (U+202A to U+202E),
// isolates (U+2066 to U+2069) and the marks U+200E, U+200F and U+061C. Inside a file name they make it read as
// another one ("invoice\u202Efdp.exe" shows as "invoiceexe.pdf"); the back end's name rules remove the same set.
const bidiControls = /[\u202A-\u202E\u2066-\u2069\u200E\u200F\u061C]/g;

export function withoutBidiControls(text: string): string {
  return text.replace(bidiControls, '');
}
