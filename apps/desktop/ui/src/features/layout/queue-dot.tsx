// A queue's colour as a 12 px dot (grey when it has none).
export function QueueDot({ color }: { color: string | null | undefined }) {
  return (
    <span
      aria-hidden
      className="inline-block size-3 shrink-0 rounded-full bg-dark-400"
      style={color ? { backgroundColor: color } : undefined}
    />
  );
}
