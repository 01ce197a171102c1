import type { ReactNode } from 'react';
import * as Direction from 'radix-ui/direction';
import { useDirection } from '@/app/use-direction';

export function RootProviders({ children }: { children: ReactNode }) {
  const direction = useDirection();
  return <Direction.Provider dir={direction}>{children}</Direction.Provider>;
}
