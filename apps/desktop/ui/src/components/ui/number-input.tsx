import type { ComponentProps } from 'react';
import { Input } from '@/components/ui/input';

// A field for a number that reports exactly what was typed. A number input reports "" for text it cannot read,
// which the rules reading the field would take for an emptied field and so for "no value".
export function NumberInput(props: Omit<ComponentProps<'input'>, 'type' | 'min' | 'max' | 'step'>) {
  return <Input type="text" inputMode="numeric" dir="ltr" autoComplete="off" spellCheck={false} {...props} />;
}
