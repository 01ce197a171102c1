import { useTranslation } from 'react-i18next';
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
  useEnterToConfirm,
} from '@/components/ui/alert-dialog';
import { Button } from '@/components/ui/button';
import { useUiStore } from '@/stores/ui-store';
import { cn } from '@/utils/class-names';

// The one general confirmation, shown from the UI store's configuration. It closes before its action runs; the
// action reports its own outcome.
export function ConfirmDialog() {
  const { t } = useTranslation();
  const open = useUiStore((state) => state.confirmDialogOpen);
  const config = useUiStore((state) => state.confirmDialogConfig);
  const confirm = () => {
    if (!config) return;
    useUiStore.getState().closeConfirmDialog();
    void config.onConfirm();
  };
  const cancel = () => {
    useUiStore.getState().closeConfirmDialog();
    config?.onCancel?.();
  };
  useEnterToConfirm(open && config !== null, confirm);
  if (!config) return null;
  return (
    <AlertDialog open={open} onOpenChange={(next) => !next && cancel()}>
      <AlertDialogContent data-confirm-dialog>
        <AlertDialogHeader>
          <AlertDialogTitle className="text-lg font-medium">{config.title}</AlertDialogTitle>
          <AlertDialogDescription className="text-sm text-muted-foreground">
            {config.description}
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel asChild>
            <Button variant="outline">{config.cancelLabel ?? t('common.cancel')}</Button>
          </AlertDialogCancel>
          <Button
            variant={config.variant === 'destructive' ? 'destructive' : 'default'}
            className={cn(config.variant === 'primary' && 'bg-primary-600 text-white hover:bg-primary-700')}
            onClick={confirm}
          >
            {config.confirmLabel ?? t('common.confirm')}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
