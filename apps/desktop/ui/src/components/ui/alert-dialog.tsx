import { useEffect, useRef, type ComponentProps } from 'react';
import * as Alert from 'radix-ui/alert-dialog';
import { cn } from '@/utils/class-names';

export const AlertDialog = Alert.Root;
export const AlertDialogCancel = Alert.Cancel;
export const AlertDialogAction = Alert.Action;
export const AlertDialogTitle = Alert.Title;
export const AlertDialogDescription = Alert.Description;

// A modal confirmation: focus starts on Cancel, a click outside does nothing, Escape cancels.
export function AlertDialogContent({ className, ...props }: ComponentProps<typeof Alert.Content>) {
  return (
    <Alert.Portal>
      <Alert.Overlay className="animate-overlay fixed inset-0 z-50 bg-black/80" />
      <Alert.Content
        className={cn(
          'animate-dialog fixed top-1/2 left-1/2 z-50 grid w-full max-w-lg -translate-x-1/2 -translate-y-1/2 gap-4 border bg-background p-6 shadow-lg sm:rounded-lg',
          className,
        )}
        {...props}
      />
    </Alert.Portal>
  );
}

export function AlertDialogHeader({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('flex flex-col gap-2 text-center sm:text-start', className)} {...props} />;
}

export function AlertDialogFooter({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('flex flex-col-reverse gap-2 sm:flex-row sm:justify-end', className)} {...props} />;
}

// While `open`, Enter anywhere in the window confirms, even on the focused Cancel button: the key is taken in the
// capture phase and its default (activating the focused button) prevented. Enter on a checkbox stays the box's.
// A held Enter's repeats do nothing at all, so the press that opened the dialog (on a menu item, say) neither
// confirms nor cancels it.
export function useEnterToConfirm(open: boolean, confirm: () => void): void {
  const latest = useRef(confirm);
  useEffect(() => {
    latest.current = confirm;
  });
  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Enter' || event.isComposing) return;
      if (event.target instanceof Element && event.target.closest('[role="checkbox"]')) return;
      event.preventDefault();
      event.stopPropagation();
      if (!event.repeat) latest.current();
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [open]);
}
