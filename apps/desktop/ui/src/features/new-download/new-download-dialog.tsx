import { Dialog, DialogContent } from '@/components/ui/dialog';
import { useDialogSetup } from '@/features/new-download/dialog-setup';
import { NewDownloadForm } from '@/features/new-download/new-download-form';
import { useUiStore } from '@/stores/ui-store';

const setShown = (open: boolean) => useUiStore.getState().setShowNewDownloadDialog(open);

// The new-download dialog, mounted once and shown through the interface store.
export function NewDownloadDialog() {
  const open = useUiStore((state) => state.showNewDownloadDialog);
  const setup = useDialogSetup();
  return (
    <Dialog open={open} onOpenChange={setShown}>
      <DialogContent
        className="flex max-h-[88vh] flex-col sm:max-w-[540px]"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          document.getElementById('url')?.focus();
        }}
      >
        <NewDownloadForm key={setup.count} setup={setup} />
      </DialogContent>
    </Dialog>
  );
}
