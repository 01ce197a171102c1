import type { ReactNode } from 'react';

// Marks a queue or category row as a place download rows can be dropped on. The row drag finds targets by
// `data-row-drop` and sets `data-drop-over` on the one under the pointer.
export function SidebarDropTarget({
  type,
  id,
  children,
}: {
  type: 'queue' | 'category';
  id: string;
  children: ReactNode;
}) {
  return (
    <div
      data-row-drop={`${type}:${id}`}
      className="rounded-md transition-colors data-[drop-over=true]:bg-accent/50 data-[drop-over=true]:ring-2 data-[drop-over=true]:ring-primary/50"
    >
      {children}
    </div>
  );
}
