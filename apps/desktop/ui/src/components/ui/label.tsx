import type { ComponentProps } from 'react';
import * as LabelPrimitive from 'radix-ui/label';
import { cn } from '@/utils/class-names';

// A control's label; when the control before it (marked as its partner with the class "peer") is disabled, the
// label looks disabled too.
export function Label({ className, ...props }: ComponentProps<typeof LabelPrimitive.Root>) {
  return (
    <LabelPrimitive.Root
      className={cn(
        'text-sm font-medium leading-none select-none peer-disabled:cursor-not-allowed peer-disabled:opacity-70',
        className,
      )}
      {...props}
    />
  );
}
