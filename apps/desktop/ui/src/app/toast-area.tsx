import { Toaster } from 'sonner';
import type { ResolvedTheme } from '@/app/theme';
import type { Direction } from '@/i18n/languages';

// Toasts sit at the top corner where reading starts: top-left in a right-to-left language.
export function ToastArea({ theme, direction }: { theme: ResolvedTheme; direction: Direction }) {
  return (
    <Toaster
      theme={theme}
      dir={direction}
      position={direction === 'rtl' ? 'top-left' : 'top-right'}
      closeButton
      duration={3000}
      toastOptions={{ className: 'text-sm' }}
    />
  );
}
