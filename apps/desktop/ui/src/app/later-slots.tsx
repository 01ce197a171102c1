import { AlertDialog } from 'radix-ui';
import type { ConsoleSlotProps } from '@/features/layout/app-layout';
import { useUiStore } from '@/stores/ui-store';

// Children of the root whose screens and dialogs come with later work: each keeps its place in the tree.
export function MainArea() {
  return <main className="h-full" />;
}
export function DevConsole(_props: ConsoleSlotProps) {
  return null;
}
export function NewDownloadDialog() {
  return null;
}
export function BatchImportDialog() {
  return null;
}
export function SettingsDialog() {
  return null;
}
export function QueueManagerDialog() {
  return null;
}
export function AboutDialog() {
  return null;
}
// A bare confirmation until the interface's own confirmation dialog takes its place.
export function ConfirmDialog() {
  const open = useUiStore((state) => state.confirmDialogOpen);
  const config = useUiStore((state) => state.confirmDialogConfig);
  const close = useUiStore((state) => state.closeConfirmDialog);
  return (
    <AlertDialog.Root open={open && config !== null} onOpenChange={(next) => (next ? undefined : close())}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-50 bg-dark-500/50" />
        <AlertDialog.Content className="fixed top-1/2 left-1/2 z-50 grid w-full max-w-md -translate-1/2 gap-4 rounded-lg bg-white p-6 dark:bg-dark-950">
          <AlertDialog.Title className="text-lg font-medium">{config?.title}</AlertDialog.Title>
          <AlertDialog.Description className="text-sm">{config?.description}</AlertDialog.Description>
          <div className="flex justify-end gap-3">
            <AlertDialog.Cancel onClick={() => config?.onCancel?.()}>{config?.cancelLabel ?? 'Cancel'}</AlertDialog.Cancel>
            <AlertDialog.Action onClick={() => void config?.onConfirm()}>{config?.confirmLabel ?? 'Confirm'}</AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
export function CredentialPrompt() {
  return null;
}
export function BulkDeleteDialog(_props: { onConfirm: (deleteFileIds: ReadonlySet<string>) => Promise<unknown> }) {
  return null;
}
