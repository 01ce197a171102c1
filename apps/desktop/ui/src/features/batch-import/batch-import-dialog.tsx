import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { CategoryDialog } from '@/components/category-dialog';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Icon } from '@/components/ui/icon';
import { BatchInputStep } from '@/features/batch-import/batch-input-step';
import { BatchReviewStep } from '@/features/batch-import/batch-review-step';
import {
  closeBatchDialog,
  followBatchDialog,
  takeCreatedCategory,
  useBatchSession,
} from '@/features/batch-import/batch-session';
import { useUiStore } from '@/stores/ui-store';

export const batchListId = 'batch-list';

// Adds many links at once: paste text, review the links found, tick what to add. Mounted once; shown through
// the interface store, and every showing starts afresh.
export function BatchImportDialog() {
  const { t } = useTranslation();
  const open = useUiStore((state) => state.showBatchImportDialog);
  const step = useBatchSession((state) => state.step);
  const [creatingCategory, setCreatingCategory] = useState(false);
  useEffect(() => followBatchDialog(), []);
  return (
    <>
      <Dialog open={open} onOpenChange={(next) => (next ? undefined : closeBatchDialog())}>
        <DialogContent
          className="flex h-[80vh] w-[80vw] max-w-none flex-col sm:max-w-none"
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            (document.getElementById('batch-links') ?? document.getElementById(batchListId))?.focus();
          }}
        >
          <DialogHeader>
            <DialogTitle className="flex items-center gap-2">
              <Icon name="view-list" className="size-5" />
              {t('batchImport.title')}
            </DialogTitle>
            <DialogDescription>
              {step === 'input' ? t('batchImport.descInput') : t('batchImport.descReview')}
            </DialogDescription>
          </DialogHeader>
          {step === 'input' ? (
            <BatchInputStep />
          ) : (
            <BatchReviewStep onCreateCategory={() => setCreatingCategory(true)} />
          )}
        </DialogContent>
      </Dialog>
      <CategoryDialog
        open={creatingCategory}
        onOpenChange={setCreatingCategory}
        onCategoryCreated={takeCreatedCategory}
      />
    </>
  );
}
