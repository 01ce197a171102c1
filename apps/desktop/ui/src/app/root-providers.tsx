import type { ReactNode } from 'react';
import { Direction } from 'radix-ui';
import { useDirection } from '@/app/use-direction';

export function RootProviders({ children }: { children: ReactNode }) {
  const direction = useDirection();
  return <Direction.Provider dir={direction}>{children}</Direction.Provider>;
}
