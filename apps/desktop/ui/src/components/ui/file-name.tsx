import type { ComponentProps } from 'react';

// A file name as the interface shows it: in a bidirectional isolate that takes its direction from the name. A
// right-to-left name, or a stored name that still holds a direction control, cannot reorder the text around it.
export function FileName({ name, ...props }: { name: string } & Omit<ComponentProps<'bdi'>, 'children' | 'dir'>) {
  return (
    <bdi dir="auto" {...props}>
      {name}
    </bdi>
  );
}
