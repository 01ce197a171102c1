import { Toaster } from 'sonner';
import type { ResolvedTheme } from '@/app/theme';
import type { Direction } from '@/i18n/languages';

// The toolbar across the window's top is 4rem high (h-16): toasts start below it, so that none ever covers its
// buttons (the appearance, language and settings buttons sit in the same corner).
const belowToolbar = { top: 'calc(4rem + 12px)', right: '16px', left: '16px', bottom: '16px' };

// Toasts sit at the top corner where reading starts: top-left in a right-to-left language.
export function ToastArea({ theme, direction }: { theme: ResolvedTheme; direction: Direction }) {
  return (
    <Toaster
      theme={theme}
      dir={direction}
      position={direction === 'rtl' ? 'top-left' : 'top-right'}
      offset={belowToolbar}
      mobileOffset={belowToolbar}
      closeButton
      duration={3000}
      toastOptions={{ className: 'text-sm' }}
    />
  );
}
