// The small marks beside an update's state: a dot once it is ready, a turning ring while work is under way.
export function ReadyDot() {
  return <span aria-hidden data-update-mark="ready" className="size-2 shrink-0 rounded-full bg-primary-600" />;
}

export function WorkingRing() {
  return (
    <span
      aria-hidden
      data-update-mark="working"
      className="size-3.5 shrink-0 animate-spin rounded-full border-2 border-primary-600/30 border-t-primary-600"
    />
  );
}
