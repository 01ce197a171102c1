// Whether a typed text holds something but does not start with a number ("abc", "-", "e5"): such a text changes
// nothing, unlike an emptied field, which means "none".
export function isUnreadableNumber(text: string): boolean {
  const trimmed = text.trim();
  return trimmed !== '' && Number.isNaN(Number.parseInt(trimmed, 10));
}
